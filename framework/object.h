// Object base of the framework: run-time class query, deleting destructor
// and archiving.
#pragma once

#include <cstddef>
#include <new>

#include "platform/win_types.h"

class CArchive;

struct CRuntimeClass {
  const char* m_lpszClassName;
  int m_nObjectSize;
  const CRuntimeClass* m_pBaseClass;
};

class CObject {
 public:
  // The virtual slots, in the order hosts call them in place: class query,
  // deleting destructor, Serialize. The destructor itself is not virtual,
  // so that it takes no slot of its own.
  virtual const CRuntimeClass* GetRuntimeClass() const;
  // Destroys the object, then frees its memory when flags has bit 0.
  virtual void DeletingDestructor(unsigned int flags);
  virtual void Serialize(CArchive& ar);

  BOOL IsKindOf(const CRuntimeClass* cls) const;
  static const CRuntimeClass classCObject;

  // Every delete of an object runs its deleting destructor, so memory goes
  // back through the code of the side that made the object.
  void operator delete(CObject* object, std::destroying_delete_t) { object->DeletingDestructor(1); }
  // The pair of the plain delete, for a constructor that throws inside new.
  static void* operator new(std::size_t size) { return ::operator new(size); }
  void operator delete(void* memory) { ::operator delete(memory); }

 protected:
  CObject() = default;
  CObject(const CObject&) = default;
  CObject& operator=(const CObject&) = default;
  ~CObject() = default;
};

// The deleting destructor of a class derived from CObject: each class that
// adds members to destroy names itself here, in its public part.
#define QELV_DELETING_DESTRUCTOR(Class)                  \
  void DeletingDestructor(unsigned int flags) override { \
    this->~Class();                                      \
    if ((flags & 1) != 0) ::operator delete(this);       \
  }
