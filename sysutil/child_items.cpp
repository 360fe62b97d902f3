/*
 * Builds an item from a name and a value, given as texts or label identifiers, and appends it to a
 * parent; the identifier forms load their labels and call the text form.
 */
#include "sysutil/child_items.h"

#include <memory>

#include "base/app.h"

CInfoItem* CreateChildItem(CInfoItem* parent, const CString& name, const CString& value) {
  std::unique_ptr<CInfoItem> item(new CInfoItem());
  item->SetNameValue(name, value);
  CInfoItem* made = item.get();
  if (parent != nullptr) {
    AppendChild(parent, std::move(item));
  } else {
    // Without a parent, nothing here keeps the item, so the caller must take ownership of the
    // returned pointer.
    item.release();
  }
  return made;
}

CInfoItem* CreateChildItem(CInfoItem* parent, UINT name_id, UINT value_id) {
  return CreateChildItem(parent, LoadLabelString(name_id), LoadLabelString(value_id));
}

CInfoItem* CreateChildItem(CInfoItem* parent, UINT name_id, const CString& value) {
  return CreateChildItem(parent, LoadLabelString(name_id), value);
}
