/* The smallest correct embedding of scenac: start the library up, compile
 * one scenario, print its text by walking the code with the records
 * header, and shut down. Text is printed as the code holds it (Shift_JIS).
 *   engine SCRIPT [MACROFILE]
 * Exit status: 0 when the script compiled and its code was read to the end. */
#include <scenac.h>
#include <scenac_records.h>
#include <stdio.h>

static void OnMessage(const char *message, void *user) {
  (void)user;
  fprintf(stderr, "%s\n", message); /* "LINE　TEXT", zero-based line */
}

/* Prints the code's text: speaker lines, narration, page ends and choices. */
static int PrintText(const uint8_t *code, int32_t size) {
  int32_t at = 0;
  while (at < size) {
    const char *s;
    switch (scenac_read_u16(code + at)) {
      case SCENAC_OP_SPEAKER:
        s = scenac_record_string(code, size, at, 0);
        printf("%s: ", s ? s : "");
        break;
      case SCENAC_OP_TEXT:
        s = scenac_record_string(code, size, at, 0);
        fputs(s ? s : "", stdout);
        break;
      case SCENAC_OP_LINE_END:
        putchar('\n');
        break;
      case SCENAC_OP_READMARK:
        /* The player has read this far: an engine sets the mark when its page is shown. */
        ReadManager_SetRead((int32_t)scenac_read_u32(code + at + SCENAC_READMARK_MARK), 1);
        puts("--");
        break;
      case SCENAC_OP_JUMP:
        s = scenac_record_string(code, size, at, 0);
        printf("> %s (offset %u)\n", s ? s : "", (unsigned)scenac_read_u32(code + at + SCENAC_JUMP_TARGET));
        break;
      case SCENAC_OP_END:
        puts("[end]");
        break;
    }
    at = scenac_record_next(code, size, at);
    if (at < 0) {
      fputs("engine: damaged code\n", stderr);
      return 0;
    }
  }
  return 1;
}

int main(int argc, char **argv) {
  const uint8_t *code;
  int ok;
  if (argc < 2 || argc > 3) {
    fputs("usage: engine SCRIPT [MACROFILE]\n", stderr);
    return 2;
  }
  /* Start-up: flags before any compile that uses them, then labels and read marks. */
  if (!Flag_Init()) return fputs("engine: no flag table\n", stderr), 1;
  Label_Init();
  ReadManager_SystemOpen();
  Error_SetCallbackFunc(OnMessage, NULL);

  Label_Init(); /* before every compile */
  code = Compile_Create(argv[1], argc > 2 ? argv[2] : NULL, 0);
  ok = code != NULL && PrintText(code, ScenarioCode_GetSize());
  if (ok) printf("read marks: %d\n", (int)ReadManager_GetSize());

  ReadManager_SystemClose();
  Flag_Release();
  Label_Delete();
  Name_Release();
  return ok ? 0 : 1;
}
