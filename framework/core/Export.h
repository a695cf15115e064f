#pragma once

// Both libraries hide their symbols. This marks the ones that are exported on purpose.
#define MOX_EXPORT __attribute__((visibility("default")))
