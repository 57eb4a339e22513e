#pragma once

// Bounds of the device protocol, shared by the links, the program's answer decoders and the simulated
// device.
//
// A frame is at most 2 + 2 + 1 + 2 + 248 + 2 + 1 = 258 characters ("[S", address, command, count,
// data, checksum, CR). Twice that leaves room for noise in front of a frame on a shared bus; a text
// longer than maxAnswerLength is garbage, never a reason to keep collecting.
inline constexpr int maxFrameLength = 258;
inline constexpr int maxAnswerLength = 512;
