#pragma once

// The plain text of a coded container (a service recording's coded copy); empty when it does not decode.

#include "Codingfuncs.h"

#include <QBuffer>
#include <QByteArray>

#include <memory>

inline QByteArray decodeZyk(const QByteArray& container)
{
    auto in = std::make_shared<QBuffer>();
    in->setData(container);
    in->open(QIODevice::ReadWrite);
    if (!readZykHeader(in, 0))
        return {};
    auto out = std::make_shared<QBuffer>();
    out->open(QIODevice::ReadWrite);
    if (decryptBlob(in, out, false) != 0)
        return {};
    return out->data();
}
