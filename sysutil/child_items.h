// Items made in one call: a new item with its name and value, hung below
// a parent when one is given. Label forms read the module's string table;
// a label the table lacks gives the empty text.
#pragma once

#include "framework/cstring.h"
#include "infotree/info_item.h"

CInfoItem* CreateChildItem(CInfoItem* parent, const CString& name, const CString& value);
CInfoItem* CreateChildItem(CInfoItem* parent, UINT name_id, UINT value_id);
CInfoItem* CreateChildItem(CInfoItem* parent, UINT name_id, const CString& value);
