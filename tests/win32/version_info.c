/* Windows' own reading of version resources: GetFileVersionInfoA and
   VerQueryValueA over each file named, printed one field a line in the
   form compare_versions.py reads. */
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <stdlib.h>
#include <windows.h>

/* The keys are queried and printed in this order for every file. */
static const char* const kKeys[] = {"Comments",         "CompanyName",     "FileDescription", "FileVersion",
                                    "InternalName",     "LegalCopyright",  "LegalTrademarks", "OriginalFilename",
                                    "PrivateBuild",     "ProductName",     "ProductVersion",  "SpecialBuild"};

/* Writes control bytes and backslashes as \xNN, so a value stays on one line and an escape cannot
   be confused with text: a line feed becomes \x0a, a backslash \x5c. Bytes from 0x80 up pass
   through unchanged; the unsigned pointer keeps them from comparing as negative. */
static void put(const char* text) {
  for (const unsigned char* p = (const unsigned char*)text; *p; ++p) {
    if (*p < 0x20 || *p == '\\') {
      printf("\\x%02x", *p);
    } else {
      putchar(*p);
    }
  }
}

/* Prints a "file" line for every path, then either "none" or the parts that could be read. */
static void show(const char* path) {
  printf("file %s\n", path);
  DWORD ignored = 0;
  DWORD size = GetFileVersionInfoSizeA(path, &ignored);
  if (size == 0) {
    printf("none\n");
    return;
  }
  char* block = (char*)malloc(size);
  /* Both failures share one exit, since free accepts a null pointer. */
  if (block == NULL || !GetFileVersionInfoA(path, 0, size, block)) {
    printf("none\n");
    free(block);
    return;
  }
  VS_FIXEDFILEINFO* fixed = NULL;
  UINT length = 0;
  if (VerQueryValueA(block, "\\", (void**)&fixed, &length) && length >= sizeof *fixed) {
    printf("fixed %lu.%lu.%lu.%lu %lu.%lu.%lu.%lu\n", fixed->dwFileVersionMS >> 16, fixed->dwFileVersionMS & 0xFFFF,
           fixed->dwFileVersionLS >> 16, fixed->dwFileVersionLS & 0xFFFF, fixed->dwProductVersionMS >> 16,
           fixed->dwProductVersionMS & 0xFFFF, fixed->dwProductVersionLS >> 16, fixed->dwProductVersionLS & 0xFFFF);
    printf("flags %lx %lx os %lx type %lx\n", fixed->dwFileFlagsMask, fixed->dwFileFlags, fixed->dwFileOS,
           fixed->dwFileType);
  }
  WORD* translation = NULL;
  /* Two WORDs, language and code page, take 4 bytes; only the first pair is used. Without it no
     text lines are printed. */
  if (VerQueryValueA(block, "\\VarFileInfo\\Translation", (void**)&translation, &length) && length >= 4) {
    printf("translation %04x %04x\n", translation[0], translation[1]);
    for (size_t i = 0; i < sizeof kKeys / sizeof kKeys[0]; ++i) {
      char query[128];
      snprintf(query, sizeof query, "\\StringFileInfo\\%04x%04x\\%s", translation[0], translation[1], kKeys[i]);
      char* text = NULL;
      /* An absent key prints no line, while a present but empty one prints "text Key=", so the two
         stay distinguishable. */
      if (VerQueryValueA(block, query, (void**)&text, &length)) {
        printf("text %s=", kKeys[i]);
        put(length > 0 ? text : "");
        printf("\n");
      }
    }
  }
  free(block);
}

int main(int argc, char** argv) {
  /* In text mode the runtime would turn every \n into \r\n; binary mode writes the bytes as they
     are. */
  _setmode(_fileno(stdout), _O_BINARY);
  for (int i = 1; i < argc; ++i) show(argv[i]);
  return 0;
}
