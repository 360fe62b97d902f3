/*
 * Answers class queries by following each record's base pointer up to the null base of CObject,
 * and destroys objects before freeing them.
 */
#include "framework/object.h"

const CRuntimeClass CObject::classCObject = {"CObject", sizeof(CObject), nullptr};

const CRuntimeClass* CObject::GetRuntimeClass() const { return &classCObject; }

void CObject::DeletingDestructor(unsigned int flags) {
  this->~CObject();
  if ((flags & 1) != 0) ::operator delete(this);
}

void CObject::Serialize(CArchive&) {}

BOOL CObject::IsKindOf(const CRuntimeClass* cls) const {
  // Starts at the object's own class, so a class is a kind of itself.
  for (const CRuntimeClass* c = GetRuntimeClass(); c != nullptr; c = c->m_pBaseClass) {
    if (c == cls) return TRUE;
  }
  return FALSE;
}
