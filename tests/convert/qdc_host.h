/* A C host of the conversion library: loads it with dlopen and records every
 * callback. */
#ifndef QDC_HOST_H
#define QDC_HOST_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
  int32_t type;
  char* text;
  char* device;
  char* lastErrorInside; /* QDC_GetLastError called from the callback; NULL for null */
} HostCall;

/* 0 on success, else the dlerror text. */
const char* host_open(const char* path);
void host_close(void);
unsigned char host_init(int withCallback);
void host_convert(int32_t type, const char* input, const char* device, const char* option);
const char* host_last_error(void);
int host_call_count(void);
const HostCall* host_call(int i);
void host_forget_calls(void);

#ifdef __cplusplus
}
#endif

#endif
