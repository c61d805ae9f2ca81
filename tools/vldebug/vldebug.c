/* vldebug: a terminal debugger for test runs of the Vellion Player.
 *
 * Built as "VLDebug.so". A package built with `vlpack build --run-mode 2
 * --debug-folder DIR` loads it from DIR when it starts. It prints every
 * action line, variable change and error on standard output, stops at break
 * points (DebugBreakPoint), at errors and, when stepping, after every line,
 * and then reads commands from standard input:
 *
 *   continue, c         run on until the next break point or error
 *   step, s, (empty)    run the next line and stop again
 *   print NAME, p NAME  show a variable
 *   set NAME VALUE      change a variable
 *   stop                at a break point or error: stop the action there
 *   quit, q             at a break point or error: end the run; else Exit
 *   help, h             this list
 *
 * VLDEBUG_STEP=1 in the environment stops before the first line already.
 * At the end of the input the debugger only prints and never stops again.
 * While it waits for a command the player waits too.
 *
 * The player's texts are Windows-1252; the terminal gets and gives UTF-8. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "vellion/plugin.h"

#define EXPORT __attribute__((visibility("default")))

static VlGetVariable getVar;
static VlSetVariable setVar;
static VlRunActionText runAction;
static int stepping;
static int inputEnded;

/* Windows-1252 0x80..0x9F as Unicode (0 where the code page has none). */
static const unsigned short kHigh[32] = {0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                         0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0,
                                         0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                         0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178};

/* Writes a player text as UTF-8, line breaks and tabs as \r \n \t. */
static void Put(const char *s) {
  for (const unsigned char *p = (const unsigned char *)(s ? s : ""); *p; ++p) {
    unsigned c = *p;
    if (c == '\r') fputs("\\r", stdout);
    else if (c == '\n') fputs("\\n", stdout);
    else if (c == '\t') fputs("\\t", stdout);
    else if (c < 0x80) putchar((int)c);
    else {
      unsigned u = c < 0xA0 ? kHigh[c - 0x80] : c;
      if (!u) u = 0xFFFD;
      if (u < 0x800) {
        putchar((int)(0xC0 | (u >> 6)));
      } else {
        putchar((int)(0xE0 | (u >> 12)));
        putchar((int)(0x80 | ((u >> 6) & 0x3F)));
      }
      putchar((int)(0x80 | (u & 0x3F)));
    }
  }
}

/* A terminal text (UTF-8) in Windows-1252, in place; characters the code
 * page lacks become "?". */
static void ToAnsi(char *s) {
  unsigned char *in = (unsigned char *)s, *out = (unsigned char *)s;
  while (*in) {
    unsigned c = *in++, u = c;
    if (c >= 0xC0 && c < 0xE0 && (*in & 0xC0) == 0x80) u = ((c & 0x1F) << 6) | (*in++ & 0x3F);
    else if (c >= 0xE0 && c < 0xF0 && (in[0] & 0xC0) == 0x80 && (in[1] & 0xC0) == 0x80) {
      u = ((c & 0x0F) << 12) | ((in[0] & 0x3F) << 6) | (in[1] & 0x3F);
      in += 2;
    } else if (c >= 0x80) u = '?';
    if (u >= 0x100 || (u >= 0x80 && u < 0xA0)) {
      unsigned mapped = '?';
      for (int i = 0; i < 32; ++i)
        if (kHigh[i] == u && u) mapped = 0x80 + (unsigned)i;
      u = mapped;
    }
    *out++ = (unsigned char)u;
  }
  *out = 0;
}

static void Say(const char *a, const char *b, const char *c) {
  fputs("vldebug: ", stdout);
  Put(a);
  Put(b);
  Put(c);
  putchar('\n');
  fflush(stdout);
}

static void Help(void) {
  fputs("vldebug: continue (c), step (s or an empty line), print NAME (p), set NAME VALUE,\n"
        "vldebug: stop (at a break point or error: stop the action), quit (q: end the run), help (h)\n",
        stdout);
  fflush(stdout);
}

/* Reads commands until one lets the player go on. `report`: stopped at a
 * break point or an error (then stop and quit answer it). The answer for the
 * player: 0 go on, 1 stop the action, 3 end the run. */
static int Prompt(int report) {
  char line[4096];
  for (;;) {
    fputs("(vldebug) ", stdout);
    fflush(stdout);
    if (!fgets(line, sizeof line, stdin)) {
      inputEnded = 1;
      stepping = 0;
      putchar('\n');
      fflush(stdout);
      return 0;
    }
    line[strcspn(line, "\r\n")] = 0;
    char *cmd = line + strspn(line, " \t");
    char *arg = cmd + strcspn(cmd, " \t");
    if (*arg) *arg++ = 0;
    arg += strspn(arg, " \t");
    if (!strcmp(cmd, "c") || !strcmp(cmd, "continue")) {
      stepping = 0;
      return 0;
    }
    if (!*cmd || !strcmp(cmd, "s") || !strcmp(cmd, "step")) {
      stepping = 1;
      return 0;
    }
    if (!strcmp(cmd, "p") || !strcmp(cmd, "print")) {
      if (!*arg) {
        Say("print needs a variable's name", "", "");
        continue;
      }
      ToAnsi(arg);
      char *value = NULL;
      if (getVar) getVar(arg, &value);
      Say(arg, " = ", value ? value : "");
      free(value);
      continue;
    }
    if (!strcmp(cmd, "set")) {
      char *value = arg + strcspn(arg, " \t");
      if (*value) *value++ = 0;
      if (!*arg) {
        Say("set needs a variable's name and a value", "", "");
        continue;
      }
      ToAnsi(arg);
      ToAnsi(value);
      if (setVar) setVar(arg, value);
      Say(arg, " set to ", value);
      continue;
    }
    if (!strcmp(cmd, "stop")) {
      if (report) return 1;
      Say("stop works at a break point or an error; quit ends the run", "", "");
      continue;
    }
    if (!strcmp(cmd, "q") || !strcmp(cmd, "quit")) {
      stepping = 0;
      if (report) return 3;
      if (runAction) runAction("Exit \"\" \"\"");
      return 0;
    }
    if (!strcmp(cmd, "h") || !strcmp(cmd, "help") || !strcmp(cmd, "?")) {
      Help();
      continue;
    }
    Say("unknown command ", cmd, "; help lists them");
  }
}

EXPORT uint8_t Debug_Start(uintptr_t appWindow, uintptr_t mainWindow, int32_t runMode, VlKeywordList keywordList,
                           VlInterfaceAccess interfaceAccess, VlRunActionText runActionText,
                           VlSetVariable setVariable, VlGetVariable getVariable) {
  (void)appWindow, (void)mainWindow, (void)keywordList, (void)interfaceAccess;
  runAction = runActionText;
  setVar = setVariable;
  getVar = getVariable;
  const char *step = getenv("VLDEBUG_STEP");
  stepping = step && *step && strcmp(step, "0") != 0;
  char mode[16];
  snprintf(mode, sizeof mode, "%d", runMode);
  Say("attached to a test run (mode ", mode, "); help lists the commands");
  return 1;
}

EXPORT void Debug_ActionStart(int32_t depth, const char *source, int32_t originType, int32_t eventCode) {
  (void)originType;
  printf("[%d] action ", depth);
  Put(source && *source ? source : "(publication)");
  printf(" (event %d)\n", eventCode);
  fflush(stdout);
}

EXPORT void Debug_AddAction(int32_t depth, const char *text, int32_t kind) {
  switch (kind) {
    case 4: fputs("---\n", stdout); break;
    case 2:
      printf("[%d] error: ", depth);
      Put(text);
      putchar('\n');
      break;
    default:
      printf("[%d] %s ", depth, kind == 1 ? ">" : " ");
      Put(text);
      puts(kind == 0 ? "   (skipped)" : "");
      break;
  }
  fflush(stdout);
}

EXPORT void Debug_ActionComplete(void *interpreter) {
  (void)interpreter;
  if (stepping && !inputEnded) Prompt(0);
}

EXPORT void Debug_SetVar(int32_t kind, const char *name, const char *value, int32_t isLocal, const char *type) {
  if (kind == 3) {
    fputs("    variables cleared\n", stdout);
  } else {
    fputs("    [", stdout);
    Put(name);
    fputs("]", stdout);
    if (kind == 1) {
      fputs(" gone", stdout);
    } else {
      fputs(" = ", stdout);
      Put(value);
    }
    printf(" (%s%s%s)\n", isLocal ? "local " : "", type ? type : "U", kind == 0 ? ", new" : "");
  }
  fflush(stdout);
}

EXPORT void Debug_Message(int32_t code, int32_t param) { (void)code, (void)param; }

EXPORT int32_t Debug_ErrorReport(const char *actionText, const char *message, const char *source,
                                 int32_t isBreakpoint, int32_t lineNumber, int32_t eventCode) {
  (void)actionText, (void)eventCode;
  char where[64];
  snprintf(where, sizeof where, "line %d of ", lineNumber);
  fputs("vldebug: ", stdout);
  Put(isBreakpoint ? "break point at " : "error at ");
  Put(where);
  Put(source && *source ? source : "(publication)");
  Put(": ");
  Put(message);
  putchar('\n');
  fflush(stdout);
  if (inputEnded) return 0;
  return Prompt(1);
}

EXPORT void Debug_Stop(void) { Say("the run ended", "", ""); }
