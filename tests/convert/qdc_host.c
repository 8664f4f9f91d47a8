/*
 * Drives the conversion library from plain C, through three exports looked up at run time.
 * host_open must succeed before anything else is called, since the other functions go through the
 * pointers it sets. When host_init registers record as the callback, each call's arguments are
 * copied into a static array, which tests read with host_call and empty with host_forget_calls.
 * This state is shared and has no lock.
 */
#include "tests/convert/qdc_host.h"

#include <dlfcn.h>
#include <stdlib.h>
#include <string.h>

#include "convert/qdconvert.h"

typedef unsigned char (*InitFn)(ConversionCallback);
typedef const char* (*LastErrorFn)(void);
typedef void (*ConvertFn)(int32_t, const char*, const char*, const char*);

static void* library;
static InitFn init_fn;
static LastErrorFn last_error_fn;
static ConvertFn convert_fn;

#define MAX_CALLS 8
static HostCall calls[MAX_CALLS];
static int call_count;

/* Null stays null, so a test can tell it from an empty string. host_forget_calls frees the copies. */
static char* copy(const char* s) {
  if (!s) return NULL;
  char* r = malloc(strlen(s) + 1);
  strcpy(r, s);
  return r;
}

static void record(int32_t type, const char* text, const char* device) {
  /* Further calls are dropped, so a count of 8 means eight or more. */
  if (call_count == MAX_CALLS) return;
  HostCall* c = &calls[call_count++];
  c->type = type;
  c->text = copy(text);
  c->device = copy(device);
  c->lastErrorInside = copy(last_error_fn());
}

const char* host_open(const char* path) {
  library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (!library) return dlerror();
  init_fn = (InitFn)dlsym(library, "QDC_Init");
  last_error_fn = (LastErrorFn)dlsym(library, "QDC_GetLastError");
  convert_fn = (ConvertFn)dlsym(library, "QDC_Convert");
  if (!init_fn || !last_error_fn || !convert_fn) return "an export is missing";
  return 0;
}

void host_close(void) {
  host_forget_calls();
  if (library) dlclose(library);
  library = NULL;
}

unsigned char host_init(int withCallback) { return init_fn(withCallback ? record : NULL); }

void host_convert(int32_t type, const char* input, const char* device, const char* option) {
  convert_fn(type, input, device, option);
}

const char* host_last_error(void) { return last_error_fn(); }

int host_call_count(void) { return call_count; }

/* The strings of a record last only until host_forget_calls or host_close. */
const HostCall* host_call(int i) { return i < call_count ? &calls[i] : NULL; }

void host_forget_calls(void) {
  for (int i = 0; i < call_count; ++i) {
    free(calls[i].text);
    free(calls[i].device);
    free(calls[i].lastErrorInside);
  }
  call_count = 0;
}
