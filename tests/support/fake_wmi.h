// A host WMI service for tests: answers CT_QueryWMI with a tree the test
// built, counts the calls and keeps the arguments of the last one. It is
// lent to the module with SetCTEntryPoint (no other host entries) and taken
// back, with every entry cleared, when it goes. One at a time.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "infotree/info_item.h"

namespace qelv_test {

class ScopedWmiService {
 public:
  // A null answer makes the service answer null.
  explicit ScopedWmiService(std::unique_ptr<CInfoItem> answer);
  ~ScopedWmiService();
  ScopedWmiService(const ScopedWmiService&) = delete;
  ScopedWmiService& operator=(const ScopedWmiService&) = delete;

  int calls() const { return calls_; }
  const std::string& first() const { return first_; }
  const std::string& class_name() const { return class_name_; }
  int value() const { return value_; }
  const CInfoItem* answer() const { return answer_.get(); }

 private:
  static CInfoItem* Query(const char* first, const char* class_name, int value);
  std::unique_ptr<CInfoItem> answer_;
  int calls_ = 0;
  std::string first_, class_name_;
  int value_ = -1;
};

// Builders for answer trees in the host's form: instances of kind
// INFO_KIND_INSTANCE under the root, properties of kind INFO_KIND_VALUE
// under each instance.
CInfoItem* AddInstance(CInfoItem* root, const char* name);
CInfoItem* AddProperty(CInfoItem* instance, const char* name, const char* value, DWORD kind = INFO_KIND_VALUE);

// A Win32_Processor answer: one instance per text, each with DeviceID,
// Name and the text as MaxClockSpeed (a null text leaves the property out).
std::unique_ptr<CInfoItem> ProcessorAnswer(const std::vector<const char*>& max_clock_speeds);

}  // namespace qelv_test
