// Placeholders for functions whose module has not been written yet.
//
// A placeholder has the real signature, does nothing harmful (draws nothing, returns
// "none" or 0) and is marked KV_PLACEHOLDER: a weak definition, so the real one
// replaces it at link time as soon as its module exists. Every program links the
// libraries whole, so the real definition always wins. grep KV_PLACEHOLDER lists
// what is still missing.
#pragma once

#define KV_PLACEHOLDER __attribute__((weak))
