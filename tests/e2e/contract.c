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

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: contract MODULE\n");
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
  if (!start || !stop || !set || !info) {
    fprintf(stderr, "contract: entry points missing\n");
    return 1;
  }
  start();
  if (set((void*)no_struct, (void*)no_handle, (void*)no_version, (void*)no_wmi, (void*)no_service,
          (void*)no_service) != 1) {
    fprintf(stderr, "contract: SetCTEntryPoint did not answer TRUE\n");
    return 1;
  }
  const void* root = info();
  int ok = root != NULL && walk(root, 0);
  printf("\n");
  stop();
  dlclose(m);
  if (!ok) {
    fprintf(stderr, "contract: the tree does not follow the layout\n");
    return 1;
  }
  return 0;
}
