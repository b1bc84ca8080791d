// <windows.h> as this program includes it: lean, without the min/max macros, and without the
// near/far macros that collide with ordinary names. Includes nothing elsewhere.
#pragma once
#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#undef near
#undef far
#endif
