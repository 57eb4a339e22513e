#pragma once

// The two ways a test reaches the simulated device: TCP/IP on 127.0.0.1, or a pseudo-terminal.

#include <QMetaType>
#include <QTest>

namespace testlink {

enum class Link { Tcp, Pty };

// A test table over both links, each with a listing device and one with fixed value groups.
inline void addLinkAndDeviceRows()
{
    QTest::addColumn<Link>("link");
    QTest::addColumn<bool>("listing");
    QTest::newRow("tcp listing") << Link::Tcp << true;
    QTest::newRow("tcp fixed groups") << Link::Tcp << false;
    QTest::newRow("pty listing") << Link::Pty << true;
    QTest::newRow("pty fixed groups") << Link::Pty << false;
}

} // namespace testlink

Q_DECLARE_METATYPE(testlink::Link)
