// Symbols of the stand-in core that plug-in libraries link against.
#pragma once

#define QUIL_API __attribute__((visibility("default")))
