#pragma once

// The two ways a test reaches the simulated device: TCP/IP on 127.0.0.1, or a pseudo-terminal.

namespace testlink {

enum class Link { Tcp, Pty };

} // namespace testlink
