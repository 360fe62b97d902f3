// The module's label string table (Japanese, read as CP932).
#pragma once

#include <cstddef>

#include "platform/win_types.h"

namespace qelv {

// Registers the table with the platform once; returns the instance handle
// the framework loads labels through.
HINSTANCE ModuleResources();

}  // namespace qelv

// Label identifiers the module asks for.
enum : UINT {
  IDS_NOT_SUPPORTED = 2000,
  IDS_CPU_NAME = 2001,
  IDS_CPU_CLOCK = 2002,
  IDS_CPU_COUNT = 2003,
  IDS_UNKNOWN = 2030,
  IDS_FILE_VERSION_TEXT = 2034,
  IDS_SIZE = 2059,
  IDS_CPU_INFO = 2124,
  IDS_CPU_COUNT2 = 2125,
  IDS_COMMENTS = 2246,
  IDS_STATUS = 2410,
  IDS_FILE_NOT_FOUND = 2417,
  IDS_FILE_DATE = 2418,
  IDS_FIXED_FILE_VERSION = 2419,
  IDS_LANGUAGE = 2420,
  IDS_COMPANY = 2421,
  IDS_PRODUCT = 2422,
  IDS_DESCRIPTION = 2423,
  IDS_SOCKET = 2499,
  IDS_CLOCK = 2500,
  IDS_EXTERNAL_CLOCK = 2501,
  IDS_MAX_CACHE_SIZE = 2502,
  IDS_CACHE_SPEED = 2503,
  IDS_CACHE_TYPE = 2504,
  IDS_CACHE_CONFIGURATION = 2505,
  IDS_NO_DRIVER_FILES = 2678,
};
