/* A host written in C: loads the module, lends it services of its own and
   walks the returned tree only through the documented object layout,
   printing it in qelvcheck's JSON form so the two can be compared. */
#include <dlfcn.h>
#include <iconv.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

typedef uintptr_t word;

/* Item: vtable, name, value, attribute, then the child list's seven words
   (vtable, head, tail, count, free chain, blocks, block size). A node is
   next, previous, element. */
enum { ITEM_NAME = 1, ITEM_VALUE = 2, ITEM_ATTRIBUTE = 3, ITEM_LIST = 4 };
enum { LIST_HEAD = 1, LIST_COUNT = 3 };
enum { NODE_NEXT = 0, NODE_DATA = 2 };

static const word* words(const void* p) { return (const word*)p; }

/* A framework string: a pointer to the text, the three 32-bit header words
   (references, length, allocated) right in front of it. */
static const char* text_of(const void* item, int member, int32_t* length) {
  const char* text = (const char*)words(item)[member];
  const int32_t* header = (const int32_t*)text - 3;
  *length = header[1];
  return text;
}

static void put_json_text(const char* cp932, int32_t length) {
  char out[65536];
  iconv_t cd = iconv_open("UTF-8", "CP932");
  char* src = (char*)cp932;
  size_t left = (size_t)length;
  char* dst = out;
  size_t room = sizeof out - 1;
  while (left > 0) {
    if (iconv(cd, &src, &left, &dst, &room) == (size_t)-1) {
      if (room == 0) break;
      *dst++ = '?';
      --room;
      ++src;
      --left;
    }
  }
  *dst = '\0';
  iconv_close(cd);
  putchar('"');
  for (const unsigned char* p = (const unsigned char*)out; *p; ++p) {
    if (*p == '"' || *p == '\\') {
      printf("\\%c", *p);
    } else if (*p == '\n') {
      printf("\\n");
    } else if (*p == '\r') {
      printf("\\r");
    } else if (*p == '\t') {
      printf("\\t");
    } else if (*p < 0x20) {
      printf("\\u%04x", *p);
    } else {
      putchar(*p);
    }
  }
  putchar('"');
}

static void indent(int n) {
  for (int i = 0; i < n; ++i) putchar(' ');
}

static int walk(const void* item, int depth) {
  int32_t len;
  const char* name = text_of(item, ITEM_NAME, &len);
  if ((int32_t)strlen(name) != len) return 0;
  indent(depth * 2);
  printf("{\n");
  indent(depth * 2 + 2);
  printf("\"name\": ");
  put_json_text(name, len);
  printf(",\n");
  const char* value = text_of(item, ITEM_VALUE, &len);
  if ((int32_t)strlen(value) != len) return 0;
  indent(depth * 2 + 2);
  printf("\"value\": ");
  put_json_text(value, len);
  printf(",\n");
  indent(depth * 2 + 2);
  printf("\"attribute\": %u,\n", (unsigned)*(const uint32_t*)&words(item)[ITEM_ATTRIBUTE]);
  const word* list = &words(item)[ITEM_LIST];
  const word* node = (const word*)list[LIST_HEAD];
  intptr_t count = (intptr_t)list[LIST_COUNT];
  indent(depth * 2 + 2);
  printf("\"children\": [");
  if (node == NULL) {
    printf("]\n");
  } else {
    printf("\n");
    intptr_t seen = 0;
    while (node != NULL) {
      if (!walk((const void*)node[NODE_DATA], depth + 2)) return 0;
      node = (const word*)node[NODE_NEXT];
      ++seen;
      printf(node != NULL ? ",\n" : "\n");
    }
    if (seen != count) return 0;
    indent(depth * 2 + 2);
    printf("]\n");
  }
  indent(depth * 2);
  printf("}");
  return 1;
}

/* The virtual slots of an item, in order: class query, deleting destructor
   (destroy, then free when bit 0 of the flags is set), Serialize. A member
   function is called with the object as its first argument. */
enum { SLOT_CLASS = 0, SLOT_DELETE = 1, SLOT_SERIALIZE = 2 };
typedef void (*delete_slot)(void* self, unsigned flags);
typedef void (*serialize_slot)(void* self, void* archive);

static void* slot(const void* object, int index) { return ((void* const*)words(object)[0])[index]; }

/* An archive as the framework lays it out: the file object, then the mode
   (0: storing). The file object is ours: its virtual table answers Write
   (slot 5 of a file) by appending to a buffer. */
struct archive {
  void* file;
  unsigned mode;
};
struct memory_file {
  void* const* vtable;
  unsigned char* bytes;
  size_t size;
};
static void file_write(void* self, const void* buffer, unsigned count) {
  struct memory_file* f = (struct memory_file*)self;
  f->bytes = (unsigned char*)realloc(f->bytes, f->size + count);
  memcpy(f->bytes + f->size, buffer, count);
  f->size += count;
}
static void file_unexpected(void) {
  fprintf(stderr, "contract: the module called a file slot other than Write\n");
  abort();
}
static void* const file_vtable[] = {
    (void*)file_unexpected, (void*)file_unexpected, (void*)file_unexpected, (void*)file_unexpected,
    (void*)file_unexpected, (void*)file_write,      (void*)file_unexpected, (void*)file_unexpected,
    (void*)file_unexpected, (void*)file_unexpected,
};

/* Archives item through its own Serialize slot into path. */
static int archive_to(void* item, const char* path) {
  struct memory_file file = {file_vtable, NULL, 0};
  struct archive ar = {&file, 0};
  ((serialize_slot)slot(item, SLOT_SERIALIZE))(item, &ar);
  FILE* out = fopen(path, "wb");
  int ok = out != NULL && fwrite(file.bytes, 1, file.size, out) == file.size;
  if (out != NULL && fclose(out) != 0) ok = 0;
  free(file.bytes);
  return ok;
}

/* Our own services: no SMBIOS, no WMI. */
static const void* no_struct(int type, int instance) {
  (void)type;
  (void)instance;
  return NULL;
}
static const void* no_handle(int handle) {
  (void)handle;
  return NULL;
}
static int no_version(unsigned char* major, unsigned char* minor) {
  (void)major;
  (void)minor;
  return 0;
}
static void* no_wmi(const char* a, const char* b, int c) {
  (void)a;
  (void)b;
  (void)c;
  return NULL;
}
static int no_service(int a, int b, int c, int d, int e) { return a + b + c + d + e; }

/* contract MODULE [REPORT_ARCHIVE FLAGS_WORD FLAGS_ARCHIVE]: prints the
   report's tree as JSON; with the archives, also writes the report's and a
   feature-flag tree's archive through their Serialize slots, and frees the
   feature-flag tree (ours) through its deleting-destructor slot. */
int main(int argc, char** argv) {
  if (argc != 2 && argc != 5) {
    fprintf(stderr, "usage: contract MODULE [REPORT_ARCHIVE FLAGS_WORD FLAGS_ARCHIVE]\n");
    return 2;
  }
  void* m = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (m == NULL) {
    fprintf(stderr, "contract: %s\n", dlerror());
    return 1;
  }
  int (*start)(void) = (int (*)(void))dlsym(m, "StartDLL");
  void (*stop)(void) = (void (*)(void))dlsym(m, "StopDLL");
  int (*set)(void*, void*, void*, void*, void*, void*) =
      (int (*)(void*, void*, void*, void*, void*, void*))dlsym(m, "SetCTEntryPoint");
  void* (*info)(void) = (void* (*)(void))dlsym(m, "GetCPUInfo");
  void* (*flags)(unsigned, int, void*) = (void* (*)(unsigned, int, void*))dlsym(m, "GetCPUFeatureFlag");
  if (!start || !stop || !set || !info || !flags) {
    fprintf(stderr, "contract: entry points missing\n");
    return 1;
  }
  start();
  if (set((void*)no_struct, (void*)no_handle, (void*)no_version, (void*)no_wmi, (void*)no_service, (void*)no_service) !=
      1) {
    fprintf(stderr, "contract: SetCTEntryPoint did not answer TRUE\n");
    return 1;
  }
  void* root = info();
  int ok = root != NULL && walk(root, 0);
  printf("\n");
  if (ok && argc == 5) {
    ok = archive_to(root, argv[2]);
    void* tree = flags((unsigned)strtoul(argv[3], NULL, 0), 0, NULL);
    ok = ok && tree != NULL && archive_to(tree, argv[4]);
    if (tree != NULL) ((delete_slot)slot(tree, SLOT_DELETE))(tree, 1);
  }
  stop();
  dlclose(m);
  if (!ok) {
    fprintf(stderr, "contract: the tree does not follow the layout\n");
    return 1;
  }
  return 0;
}
