/* Configure-time check: libxlsxwriter's zip calls reach a definition of
 * zipOpenNewFileInZip4_64 in the program (which saving relies on to choose the
 * deflate level) and the zip library's own definition is found after it.
 * Exit 0 when both hold; 2 when the program's definition is bypassed; 3 when
 * the next definition is missing; 1 when the workbook cannot be written. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <xlsxwriter.h>

static int calls;
static int found;

int zipOpenNewFileInZip4_64(void* file, const char* name, const void* info, const void* extraLocal,
                            unsigned extraLocalSize, const void* extraGlobal, unsigned extraGlobalSize,
                            const char* comment, int method, int level, int raw, int windowBits, int memLevel,
                            int strategy, const char* password, unsigned long crc, unsigned long versionMadeBy,
                            unsigned long flagBase, int zip64) {
  typedef int (*Open)(void*, const char*, const void*, const void*, unsigned, const void*, unsigned, const char*,
                      int, int, int, int, int, int, const char*, unsigned long, unsigned long, unsigned long, int);
  Open real = (Open)dlsym(RTLD_NEXT, "zipOpenNewFileInZip4_64");
  ++calls;
  if (!real) return -104;
  ++found;
  return real(file, name, info, extraLocal, extraLocalSize, extraGlobal, extraGlobalSize, comment, method, level, raw,
              windowBits, memLevel, strategy, password, crc, versionMadeBy, flagBase, zip64);
}

int main(int argc, char** argv) {
  if (argc < 2) return 1;
  lxw_workbook* book = workbook_new(argv[1]);
  if (!book || !workbook_add_worksheet(book, NULL)) return 1;
  const lxw_error error = workbook_close(book);
  if (calls == 0) return 2;
  if (found < calls) return 3;
  return error == LXW_NO_ERROR ? 0 : 1;
}
