/* A host written in C for both platforms, with no header of ours: it loads
   the module (LoadLibraryA on Windows, dlopen on Linux), checks that each
   export is found by name (and on Windows by its number too), lends the
   module services of its own (the SMBIOS structures of a real table file,
   a WMI answer, a log sink exported from this program) and prints the tree
   it gets back, walked only through the documented object layout. Run on
   the same simulated processor and table, both platforms must print the
   same bytes.

   The program must be named qelvcheck (QELVCHECK.EXE on Windows): the
   module's log sink looks for the host executable by that name. */
#ifndef _WIN32
#define _POSIX_C_SOURCE 200809L
#endif
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <psapi.h>
#define HOST_EXPORT __declspec(dllexport)
/* The module's member functions take the object in ECX. */
#define MEMBER __attribute__((thiscall))
#else
#include <dlfcn.h>
#include <time.h>
#define HOST_EXPORT __attribute__((visibility("default")))
#define MEMBER
#endif

typedef uintptr_t word;

/* Item: vtable, name, value, attribute, then the child list's seven words
   (vtable, head, tail, count, free chain, blocks, block size). A node is
   next, previous, element. */
enum { ITEM_NAME = 1, ITEM_VALUE = 2, ITEM_ATTRIBUTE = 3, ITEM_LIST = 4, ITEM_WORDS = 11 };
enum { LIST_HEAD = 1, LIST_TAIL = 2, LIST_COUNT = 3 };
enum { NODE_NEXT = 0, NODE_PREV = 1, NODE_DATA = 2 };

static const word* words(const void* p) { return (const word*)p; }

/* A framework string: a pointer to the text, the three 32-bit header words
   (references, length, allocated) right in front of it. */
static const char* text_of(const void* item, int member, int32_t* length) {
  const char* text = (const char*)(uintptr_t)words(item)[member];
  const int32_t* header = (const int32_t*)text - 3;
  *length = header[1];
  return text;
}

/* The clock item's name ("CPUクロック" in CP932): its value is measured and
   so differs from run to run; shown only when asked for. */
static const char kClockName[] = "CPU\x83\x4e\x83\x8d\x83\x62\x83\x4e";
static int g_clock_shown;

static void put_text(const char* text, int32_t length) {
  for (int32_t i = 0; i < length; ++i) {
    unsigned char c = (unsigned char)text[i];
    if (c < 0x20 || c == '\\' || c == 0x7f) {
      printf("\\x%02x", c);
    } else {
      putchar(c);
    }
  }
}

static int walk(const void* item, int depth) {
  int32_t name_length, value_length;
  const char* name = text_of(item, ITEM_NAME, &name_length);
  const char* value = text_of(item, ITEM_VALUE, &value_length);
  if ((int32_t)strlen(name) != name_length || (int32_t)strlen(value) != value_length) return 0;
  printf("%d %08x ", depth, (unsigned)*(const uint32_t*)&words(item)[ITEM_ATTRIBUTE]);
  put_text(name, name_length);
  printf(" = ");
  if (!g_clock_shown && strcmp(name, kClockName) == 0) {
    printf("(measured)");
  } else {
    put_text(value, value_length);
  }
  printf("\n");
  const word* list = &words(item)[ITEM_LIST];
  const word* node = (const word*)(uintptr_t)list[LIST_HEAD];
  const word* last = NULL;
  word seen = 0;
  while (node != NULL) {
    if ((const word*)(uintptr_t)node[NODE_PREV] != last) return 0;
    if (!walk((const void*)(uintptr_t)node[NODE_DATA], depth + 1)) return 0;
    last = node;
    node = (const word*)(uintptr_t)node[NODE_NEXT];
    ++seen;
  }
  return seen == list[LIST_COUNT] && (const word*)(uintptr_t)list[LIST_TAIL] == last;
}

/* The virtual slots of an item: class query, deleting destructor (destroy,
   then free when bit 0 of the flags is set), Serialize. */
enum { SLOT_CLASS = 0, SLOT_DELETE = 1, SLOT_SERIALIZE = 2 };
typedef void*(MEMBER* delete_slot)(void* self, unsigned flags);
typedef void(MEMBER* serialize_slot)(void* self, void* archive);

static void* slot(const void* object, int index) { return ((void* const*)(uintptr_t)words(object)[0])[index]; }

/* An archive as the framework lays it out: the file object, then the mode
   (0: storing). The file object is ours: its virtual table answers Write
   (slot 5 of a file) by adding the bytes to a checksum, and writing them
   to a file when one is given. */
struct archive {
  void* file;
  unsigned mode;
};
struct checksum_file {
  void* const* vtable;
  uint32_t hash;
  uint32_t size;
  FILE* out;
  int failed;
};
static void MEMBER file_write(void* self, const void* buffer, unsigned count) {
  struct checksum_file* f = (struct checksum_file*)self;
  const unsigned char* p = (const unsigned char*)buffer;
  for (unsigned i = 0; i < count; ++i) f->hash = (f->hash ^ p[i]) * 16777619u;
  f->size += count;
  if (f->out != NULL && fwrite(buffer, 1, count, f->out) != count) f->failed = 1;
}
static void file_unexpected(void) {
  fprintf(stderr, "tree_host: the module called a file slot other than Write\n");
  abort();
}
static void* const file_vtable[] = {
    (void*)file_unexpected, (void*)file_unexpected, (void*)file_unexpected, (void*)file_unexpected,
    (void*)file_unexpected, (void*)file_write,      (void*)file_unexpected, (void*)file_unexpected,
    (void*)file_unexpected, (void*)file_unexpected,
};

/* The archive of item through its own Serialize slot: size and FNV-1a,
   and the bytes in path when it is not null. False when path cannot be
   written. */
static int archive_sum(void* item, const char* path, uint32_t* size, uint32_t* hash) {
  struct checksum_file file = {file_vtable, 2166136261u, 0, NULL, 0};
  if (path != NULL && (file.out = fopen(path, "wb")) == NULL) return 0;
  struct archive ar = {&file, 0};
  ((serialize_slot)slot(item, SLOT_SERIALIZE))(item, &ar);
  *size = file.size;
  *hash = file.hash;
  if (file.out != NULL && fclose(file.out) != 0) file.failed = 1;
  return !file.failed;
}

/* The SMBIOS table of a dmidecode dump file: the entry point at 0, the
   table where the entry point says (dmidecode writes it at 0x20). */
static unsigned char* g_table;
static uint32_t g_table_size;
static unsigned char g_major, g_minor;

static int load_table(const char* path) {
  FILE* f = fopen(path, "rb");
  if (f == NULL) return 0;
  static unsigned char bytes[1 << 20];
  size_t n = fread(bytes, 1, sizeof bytes, f);
  fclose(f);
  uint32_t at, size;
  if (n >= 0x20 && memcmp(bytes, "_SM_", 4) == 0) {
    g_major = bytes[6];
    g_minor = bytes[7];
    size = (uint32_t)bytes[0x16] | (uint32_t)bytes[0x17] << 8;
    at = (uint32_t)bytes[0x18] | (uint32_t)bytes[0x19] << 8 | (uint32_t)bytes[0x1A] << 16 | (uint32_t)bytes[0x1B] << 24;
  } else if (n >= 0x18 && memcmp(bytes, "_SM3_", 5) == 0) {
    g_major = bytes[7];
    g_minor = bytes[8];
    size = (uint32_t)bytes[0x0C] | (uint32_t)bytes[0x0D] << 8 | (uint32_t)bytes[0x0E] << 16 | (uint32_t)bytes[0x0F] << 24;
    at = (uint32_t)bytes[0x10] | (uint32_t)bytes[0x11] << 8 | (uint32_t)bytes[0x12] << 16 | (uint32_t)bytes[0x13] << 24;
  } else {
    return 0;
  }
  if (at > n || size > n - at) size = at > n ? 0 : (uint32_t)(n - at);
  g_table = bytes + at;
  g_table_size = size;
  return 1;
}

/* The structure at offset; 0 when none fits. Its end: after the string
   set's closing empty text. */
static uint32_t structure_end(uint32_t at) {
  if (at + 4 > g_table_size || g_table[at + 1] < 4 || at + g_table[at + 1] > g_table_size) return 0;
  uint32_t p = at + g_table[at + 1];
  while (p + 1 < g_table_size && (g_table[p] != 0 || g_table[p + 1] != 0)) ++p;
  return p + 1 < g_table_size ? p + 2 : 0;
}

static const void* struct_by_type(int type, int instance) {
  for (uint32_t at = 0, end; (end = structure_end(at)) != 0; at = end) {
    if (g_table[at] == (unsigned char)type && instance-- == 0) return g_table + at;
    if (g_table[at] == 127) break;
  }
  return NULL;
}
static const void* struct_by_handle(int handle) {
  for (uint32_t at = 0, end; (end = structure_end(at)) != 0; at = end) {
    if (((uint32_t)g_table[at + 2] | (uint32_t)g_table[at + 3] << 8) == ((uint32_t)handle & 0xFFFF)) return g_table + at;
    if (g_table[at] == 127) break;
  }
  return NULL;
}
static int smbios_version(unsigned char* major, unsigned char* minor) {
  *major = g_major;
  *minor = g_minor;
  return 1;
}

/* The WMI answer: a tree of items built here as the layout fixes them, with
   strings marked as the host's (a negative reference count: the module
   copies them and never frees them). */
struct host_text {
  int32_t refs, length, allocated;
  char text[32];
};
struct host_item {
  word w[ITEM_WORDS];
  struct host_text name, value;
  word node[3];
};
static void host_text_set(struct host_text* t, const char* text) {
  t->refs = -1;
  t->length = t->allocated = (int32_t)strlen(text);
  strcpy(t->text, text);
}
static void host_item_init(struct host_item* item, const char* name, const char* value, word kind) {
  memset(item, 0, sizeof *item);
  host_text_set(&item->name, name);
  host_text_set(&item->value, value);
  item->w[ITEM_NAME] = (word)(uintptr_t)item->name.text;
  item->w[ITEM_VALUE] = (word)(uintptr_t)item->value.text;
  item->w[ITEM_ATTRIBUTE] = kind;
  item->node[NODE_DATA] = (word)(uintptr_t)item;
}
static void host_item_add(struct host_item* parent, struct host_item* child) {
  word* list = &parent->w[ITEM_LIST];
  list[LIST_HEAD] = list[LIST_TAIL] = (word)(uintptr_t)child->node;
  list[LIST_COUNT] = 1;
}
static struct host_item g_wmi_root, g_wmi_instance, g_wmi_clock;
static char g_wmi_mhz[16];
static void* query_wmi(const char* first, const char* class_name, int flags) {
  (void)first;
  (void)flags;
  if (strcmp(class_name, "Win32_Processor") != 0 || g_wmi_mhz[0] == '\0') return NULL;
  /* The kind bits of the attribute word: 0x0400 an instance, 0x0800 a value. */
  host_item_init(&g_wmi_root, "", "", 0);
  host_item_init(&g_wmi_instance, "Win32_Processor", "", 0x0400);
  host_item_init(&g_wmi_clock, "MaxClockSpeed", g_wmi_mhz, 0x0800);
  host_item_add(&g_wmi_root, &g_wmi_instance);
  host_item_add(&g_wmi_instance, &g_wmi_clock);
  return &g_wmi_root;
}
static int no_service(int a, int b, int c, int d, int e) { return a + b + c + d + e; }

/* The log sink the module finds in this program by name. */
static unsigned long g_log_lines;
static int g_log_shown;
HOST_EXPORT void OutputLogDebug(const char* text) {
  if (g_log_shown) fprintf(stderr, "log: %s\n", text);
  ++g_log_lines;
}

#ifdef _WIN32
typedef HMODULE module_t;
static module_t open_module(const char* path) { return LoadLibraryA(path); }
static void* find(module_t m, const char* name) { return (void*)GetProcAddress(m, name); }
static void close_module(module_t m) { FreeLibrary(m); }
static double now_ms(void) {
  LARGE_INTEGER f, c;
  QueryPerformanceFrequency(&f);
  QueryPerformanceCounter(&c);
  return (double)c.QuadPart * 1000.0 / (double)f.QuadPart;
}
static unsigned long memory_kib(void) {
  PROCESS_MEMORY_COUNTERS pmc;
  return GetProcessMemoryInfo(GetCurrentProcess(), &pmc, sizeof pmc) ? (unsigned long)(pmc.PagefileUsage / 1024) : 0;
}
#else
typedef void* module_t;
static module_t open_module(const char* path) { return dlopen(path, RTLD_NOW | RTLD_LOCAL); }
static void* find(module_t m, const char* name) { return dlsym(m, name); }
static void close_module(module_t m) { dlclose(m); }
static double now_ms(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}
static unsigned long memory_kib(void) {
  unsigned long pages = 0, resident = 0;
  FILE* f = fopen("/proc/self/statm", "r");
  if (f != NULL) {
    if (fscanf(f, "%lu %lu", &pages, &resident) != 2) resident = 0;
    fclose(f);
  }
  return resident * 4;
}
#endif

static const char* const kExports[6] = {"GetCPUFeatureFlag", "GetCPUInfo",  "GetExtDLLVersion",
                                        "SetCTEntryPoint",   "StartDLL",    "StopDLL"};

/* The feature word whose flag tree is archived and freed. */
static const unsigned kFeatureWord = 0x0383F9FFu;

#define USAGE \
  "usage: tree_host MODULE [--smbios FILE] [--wmi MHZ] [--repeat N] [--log] [--core LIBRARY] [--clock]\n" \
  "                 [--archives REPORT_FILE FLAGS_FILE]\n"

/* Prints the version, the report's tree, the archive sums of the report
   and of a feature-flag tree, and the number of log lines. --repeat calls
   GetCPUInfo N more times and prints time and memory on standard error;
   --log writes the module's log lines there too; --clock shows the
   measured clock; --archives also writes both archives to files. */
int main(int argc, char** argv) {
  const char* module_path = NULL;
  const char* table_path = NULL;
  const char* report_archive = NULL;
  const char* flags_archive = NULL;
  long repeat = 0;
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--smbios") == 0 && i + 1 < argc) {
      table_path = argv[++i];
    } else if (strcmp(argv[i], "--wmi") == 0 && i + 1 < argc) {
      snprintf(g_wmi_mhz, sizeof g_wmi_mhz, "%s", argv[++i]);
    } else if (strcmp(argv[i], "--core") == 0 && i + 1 < argc) {
      /* A core library kept loaded, as the product's host keeps its own:
         the module's log sink then finds it loaded. */
      if (open_module(argv[++i]) == NULL) {
        fprintf(stderr, "tree_host: cannot load %s\n", argv[i]);
        return 1;
      }
    } else if (strcmp(argv[i], "--log") == 0) {
      g_log_shown = 1;
    } else if (strcmp(argv[i], "--clock") == 0) {
      g_clock_shown = 1;
    } else if (strcmp(argv[i], "--archives") == 0 && i + 2 < argc) {
      report_archive = argv[++i];
      flags_archive = argv[++i];
    } else if (strcmp(argv[i], "--repeat") == 0 && i + 1 < argc) {
      repeat = strtol(argv[++i], NULL, 10);
    } else if (module_path == NULL) {
      module_path = argv[i];
    } else {
      module_path = NULL;
      break;
    }
  }
#ifdef _WIN32
  /* The same bytes as on Linux: no carriage returns. */
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  if (module_path == NULL) {
    fputs(USAGE, stderr);
    return 2;
  }
  if (table_path != NULL && !load_table(table_path)) {
    fprintf(stderr, "tree_host: %s: not a dmidecode dump\n", table_path);
    return 1;
  }
  module_t m = open_module(module_path);
  if (m == NULL) {
    fprintf(stderr, "tree_host: cannot load %s\n", module_path);
    return 1;
  }
  void* entry[6];
  for (int i = 0; i < 6; ++i) {
    entry[i] = find(m, kExports[i]);
    if (entry[i] == NULL) {
      fprintf(stderr, "tree_host: no export %s\n", kExports[i]);
      return 1;
    }
#ifdef _WIN32
    /* Numbered 1 to 6 in alphabetical order. */
    if ((void*)GetProcAddress(m, MAKEINTRESOURCEA(i + 1)) != entry[i]) {
      fprintf(stderr, "tree_host: export %d is not %s\n", i + 1, kExports[i]);
      return 1;
    }
#endif
  }
  void* (*flags)(unsigned, int, void*) = (void* (*)(unsigned, int, void*))entry[0];
  void* (*info)(void) = (void* (*)(void))entry[1];
  const char* (*version)(void) = (const char* (*)(void))entry[2];
  int (*set)(void*, void*, void*, void*, void*, void*) = (int (*)(void*, void*, void*, void*, void*, void*))entry[3];
  int (*start)(void) = (int (*)(void))entry[4];
  void (*stop)(void) = (void (*)(void))entry[5];

  printf("version %s\n", version());
  printf("start %s\n", start() != 0 ? "logged" : "not logged");
  const int have_table = table_path != NULL;
  if (set(have_table ? (void*)struct_by_type : NULL, have_table ? (void*)struct_by_handle : NULL,
          have_table ? (void*)smbios_version : NULL, (void*)query_wmi, (void*)no_service, (void*)no_service) != 1) {
    fprintf(stderr, "tree_host: SetCTEntryPoint did not answer TRUE\n");
    return 1;
  }
  void* root = info();
  int ok = root != NULL && walk(root, 0);
  if (ok && repeat > 0) {
    const unsigned long before = memory_kib();
    const double t0 = now_ms();
    for (long i = 0; i < repeat && ok; ++i) ok = info() != NULL;
    const double t1 = now_ms();
    fprintf(stderr, "tree_host: %ld calls of GetCPUInfo: %.3f ms each; memory %lu KiB before, %lu KiB after\n", repeat,
            (t1 - t0) / (double)repeat, before, memory_kib());
    root = info();
  }
  if (ok) {
    uint32_t size, hash;
    ok = archive_sum(root, report_archive, &size, &hash);
    printf("report archive %lu bytes\n", (unsigned long)size);
    void* tree = flags(kFeatureWord, 0, NULL);
    ok = ok && tree != NULL;
    if (tree != NULL) {
      ok = archive_sum(tree, flags_archive, &size, &hash) && ok;
      printf("feature-flag archive %lu bytes, FNV-1a %08lx\n", (unsigned long)size, (unsigned long)hash);
      ((delete_slot)slot(tree, SLOT_DELETE))(tree, 1);
    }
  }
  stop();
  printf("log lines %lu\n", g_log_lines);
  close_module(m);
  if (!ok) {
    fprintf(stderr, "tree_host: the tree does not follow the layout\n");
    return 1;
  }
  return 0;
}
