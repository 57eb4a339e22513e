#pragma once

// Every export the program binds, with the Itanium-mangled name it is resolved by.
// One row per export; a test checks that each row is found in the built library.

namespace exports {

struct Entry {
    const char* library;   // file name in the program folder
    const char* function;  // readable signature
    const char* symbol;    // name passed to dlsym
};

// Device links (libFernolith.so)
inline constexpr Entry createRS232{"libFernolith.so", "createRS232(int,int,int,int,int,int)", "_Z11createRS232iiiiii"};
inline constexpr Entry createRS485{"libFernolith.so", "createRS485(int,int,int,int,int,int)", "_Z11createRS485iiiiii"};
inline constexpr Entry createSocket{"libFernolith.so", "createSocket(int,int,QString,int,int,int)", "_Z12createSocketii7QStringiii"};

// Chart views (libQuellmira.so)

// Record files (libTessaprun.so)

// Coding (libMorvadel.so)

// All rows, for the tests that check every export is present.
inline constexpr Entry all[] = {
    createRS232, createRS485, createSocket,
};

} // namespace exports
