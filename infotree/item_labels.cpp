// The creators and setters that take label identifiers: the texts come
// from the module's string table.
#include "base/app.h"
#include "infotree/info_item.h"

CInfoItem* CInfoItem::AddChild(UINT name_id, UINT value_id) {
  return AddChild(LoadLabelString(name_id), LoadLabelString(value_id));
}

CInfoItem* CInfoItem::AddChild(UINT name_id, const CString& value) { return AddChild(LoadLabelString(name_id), value); }

CInfoItem* CInfoItem::AddChildOrDefault(UINT name_id, UINT value_id, const CString& default_value) {
  return AddChildOrDefault(LoadLabelString(name_id), LoadLabelString(value_id), default_value);
}

CInfoItem* CInfoItem::AddChildOrDefault(UINT name_id, const CString& value, const CString& default_value) {
  return AddChildOrDefault(LoadLabelString(name_id), value, default_value);
}

// A label the table lacks leaves the buffer as it was: empty, so the item
// gets the empty text.
BOOL CInfoItem::SetNameLabel(UINT id) {
  char buffer[1024] = {0};
  LoadLabel(buffer, sizeof(buffer), id);
  m_strName = buffer;
  return TRUE;
}

BOOL CInfoItem::SetValueLabel(UINT id) {
  char buffer[1024] = {0};
  LoadLabel(buffer, sizeof(buffer), id);
  m_strValue = buffer;
  return TRUE;
}
