/* A plain C user of the installed library: the header's version, a compile
 * through the exports, the message callback and the player names. */
#include <scenac.h>
#include <stdio.h>
#include <string.h>

static void CountMessage(const char *message, void *user) {
  (void)message;
  ++*(int *)user;
}

static int Fail(const char *what) {
  fprintf(stderr, "consumer: %s\n", what);
  return 1;
}

int main(void) {
  char version[32], first[32], second[32];
  int messages = 0;
  const uint8_t *code;
  FILE *f;

  snprintf(version, sizeof version, "%d.%d.%d", SCENAC_VERSION_MAJOR, SCENAC_VERSION_MINOR,
           SCENAC_VERSION_PATCH);
  if (strcmp(version, SCENAC_VERSION_STRING) != 0) return Fail("version macros disagree");
  if (SCENAC_VERSION != SCENAC_VERSION_MAJOR * 10000 + SCENAC_VERSION_MINOR * 100 + SCENAC_VERSION_PATCH)
    return Fail("SCENAC_VERSION disagrees with its parts");

  Error_SetCallbackFunc(CountMessage, &messages);
  if (Compile_Create("no such script.txt", "", 0) != NULL || messages == 0)
    return Fail("a missing script must fail with a message");

  f = fopen("consumer.txt", "wb");
  if (!f) return Fail("cannot write the script");
  fputs("; a comment line\n", f);
  fclose(f);
  code = Compile_Create("consumer.txt", "", 0);
  if (code == NULL || code != ScenarioCode_GetScenarioCodeMemory())
    return Fail("the script did not compile");
  /* Every record starts with its opcode and its total size (u16 each). */
  if (ScenarioCode_GetSize() < 4 || (code[2] | code[3] << 8) < 4 || (code[2] | code[3] << 8) > ScenarioCode_GetSize())
    return Fail("no well-formed code was written");

  Name_Set("Alpha", 1);
  Name_Set("Beta", 0);
  Name_Get(first, second);
  if (strcmp(first, "Alpha") != 0 || strcmp(second, "Beta") != 0) return Fail("names did not round-trip");
  Name_Release();
  Error_SetCallbackFunc(NULL, NULL);

  printf("consumer: scenac %s, %d code bytes\n", SCENAC_VERSION_STRING, (int)ScenarioCode_GetSize());
  return 0;
}
