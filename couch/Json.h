#pragma once
// The database client's JSON value and writer are the program's own.
#include "common/Json.h"
