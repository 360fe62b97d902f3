/*
 * Answers the module's WMI queries from a prebuilt item tree. The constructor stores the object in
 * a file-level pointer before lending the static query function, whose signature has no context
 * argument, so the function finds its object there. The destructor withdraws the entry before
 * clearing the pointer. The builder functions make the trees, tagging instances and properties
 * with their kinds.
 */
#include "fake_wmi.h"

#include <utility>

#include "module/exports.h"

namespace qelv_test {

namespace {
ScopedWmiService* g_current = nullptr;
}

ScopedWmiService::ScopedWmiService(std::unique_ptr<CInfoItem> answer) : answer_(std::move(answer)) {
  g_current = this;
  SetCTEntryPoint(nullptr, nullptr, nullptr, &ScopedWmiService::Query, nullptr, nullptr);
}

ScopedWmiService::~ScopedWmiService() {
  SetCTEntryPoint(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  g_current = nullptr;
}

CInfoItem* ScopedWmiService::Query(const char* first, const char* class_name, int value) {
  ScopedWmiService* self = g_current;
  if (self == nullptr) return nullptr;
  ++self->calls_;
  self->first_ = first != nullptr ? first : "(null)";
  self->class_name_ = class_name != nullptr ? class_name : "(null)";
  self->value_ = value;
  // The tree stays owned by this object, so repeated queries get the same pointer and it dies with
  // the service.
  return self->answer_.get();
}

CInfoItem* AddInstance(CInfoItem* root, const char* name) {
  CInfoItem* instance = root->AddChild(name, CString());
  instance->m_dwAttribute = INFO_KIND_INSTANCE;
  return instance;
}

CInfoItem* AddProperty(CInfoItem* instance, const char* name, const char* value, DWORD kind) {
  CInfoItem* property = instance->AddChild(name, value);
  property->m_dwAttribute = kind;
  return property;
}

std::unique_ptr<CInfoItem> ProcessorAnswer(const std::vector<const char*>& max_clock_speeds) {
  std::unique_ptr<CInfoItem> root(new CInfoItem());
  root->SetName("Win32_Processor");
  int n = 0;
  for (const char* speed : max_clock_speeds) {
    CString device;
    // The quotes are part of the value, as in "CPU0", and the number advances for a null speed
    // too.
    device.Format("\"CPU%d\"", n++);
    CInfoItem* instance = AddInstance(root.get(), "Win32_Processor");
    AddProperty(instance, "DeviceID", device);
    AddProperty(instance, "Name", "\"Test Processor\"");
    if (speed != nullptr) AddProperty(instance, "MaxClockSpeed", speed);
  }
  return root;
}

}  // namespace qelv_test
