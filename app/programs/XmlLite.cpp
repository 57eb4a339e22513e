/*
 * Reads XML bytes into a tree of elements and, in the other direction, builds an indented document
 * in one string. Reading walks the stream reader's tokens with a stack of pointers to the elements
 * still open, so text and children go to the innermost one; the first broken limit or syntax error
 * drops the whole tree. Writing keeps a second stack of open elements, from which indentation and
 * end tags follow, so every opened element needs its close; finishing closes those left over. Text
 * and attribute values are escaped on the way out, while element names and comment texts are
 * written as given.
 */
#include "XmlLite.h"

#include <QXmlStreamReader>

namespace xmllite {

namespace {
// Also bounds the recursion when a tree is destroyed, since each element destroys its children in
// turn.
constexpr int maxDepth = 32;
constexpr qsizetype maxElements = 1000000;
const QString lineEnd = QStringLiteral("\r\n");
} // namespace

// The pointer leads into this element's own children, so it lasts only as long as that list is
// unchanged. Names compare case-sensitively.
const Element* Element::child(const QString& childName) const
{
    for (const Element& c : children)
        if (c.name == childName)
            return &c;
    return nullptr;
}

// A null result means the attribute is missing, which callers can tell from one that is present
// but empty.
const QString* Element::attribute(const QString& attributeName) const
{
    for (const auto& [k, v] : attributes)
        if (k == attributeName)
            return &v;
    return nullptr;
}

std::unique_ptr<Element> parse(const QByteArray& bytes, QString* error)
{
    auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return std::unique_ptr<Element>();
    };
    if (bytes.size() > maxFileSize)
        return fail(QStringLiteral("file too large"));
    QXmlStreamReader reader(bytes);
    std::unique_ptr<Element> root;
    std::vector<Element*> stack;
    qsizetype elements = 0;
    while (!reader.atEnd()) {
        const auto token = reader.readNext();
        switch (token) {
        case QXmlStreamReader::StartElement: {
            // The stack holds the open ancestors: with 32 of them open, a further start tag is
            // refused.
            if (++elements > maxElements || int(stack.size()) >= maxDepth)
                return fail(QStringLiteral("document too large or too deep"));
            Element e;
            // The qualified name keeps a namespace prefix, so lookups must use "p:name" as it is
            // written in the document.
            e.name = reader.qualifiedName().toString();
            for (const QXmlStreamAttribute& a : reader.attributes())
                e.attributes.emplace_back(a.qualifiedName().toString(), a.value().toString());
            if (stack.empty()) {
                if (root)
                    return fail(QStringLiteral("more than one document element"));
                root = std::make_unique<Element>(std::move(e));
                stack.push_back(root.get());
            } else {
                Element* parent = stack.back();
                // Text before the first child is dropped: blanks are mere indentation, anything
                // else marks the element as mixed. For <a>x<b/></a>, a ends up with empty text and
                // mixed set.
                if (!parent->text.trimmed().isEmpty())
                    parent->mixed = true;
                parent->text.clear();
                parent->children.push_back(std::move(e));
                // Growing the child list may move earlier siblings, but those are closed and no
                // longer on the stack. An ancestor's list cannot grow while its last child is
                // open, so the stacked pointers stay valid.
                stack.push_back(&parent->children.back());
            }
            break;
        }
        case QXmlStreamReader::EndElement:
            if (!stack.empty())
                stack.pop_back();
            break;
        case QXmlStreamReader::Characters:
            if (!stack.empty()) {
                Element* e = stack.back();
                if (e->children.empty()) {
                    // One text can arrive in several tokens, for instance around a CDATA section,
                    // so the pieces are joined and the limit applies to their sum.
                    if (e->text.size() + reader.text().size() > maxFileSize)
                        return fail(QStringLiteral("text too large"));
                    e->text += reader.text();
                } else if (!reader.isWhitespace()) {
                    e->mixed = true;
                }
            } else if (!reader.isWhitespace()) {
                return fail(QStringLiteral("text outside the document element"));
            }
            break;
        default:
            break;
        }
    }
    // The loop ends the same way after an error as at the end of the document; only this check
    // keeps a half-read tree from being returned.
    if (reader.hasError())
        return fail(reader.errorString());
    if (!root)
        return fail(QStringLiteral("no document element"));
    return root;
}

QString escaped(const QString& text, bool attribute)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        const char16_t u = c.unicode();
        // Working character by character keeps the "&" of a replacement from being escaped again.
        // A parser turns a raw CR into LF, and a raw LF or tab inside an attribute into a space,
        // so these go out as character references.
        if (u == u'&')
            out += QStringLiteral("&amp;");
        else if (u == u'<')
            out += QStringLiteral("&lt;");
        else if (u == u'>')
            out += QStringLiteral("&gt;");
        else if (attribute && u == u'"')
            out += QStringLiteral("&quot;");
        else if (u == u'\r')
            out += QStringLiteral("&#13;");
        else if (attribute && u == u'\n')
            out += QStringLiteral("&#10;");
        else if (attribute && u == u'\t')
            out += QStringLiteral("&#9;");
        else if (u < 0x20 && u != u'\t' && u != u'\n')
            out += QLatin1Char('?');  // no XML 1.0 document can hold it
        else if (u == 0xFFFE || u == 0xFFFF)
            out += QLatin1Char('?');
        else
            out += c;
    }
    return out;
}

Writer::Writer()
{
    out_ = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>") + lineEnd;
}

void Writer::indent()
{
    // Must run before the new element is pushed, or it would mark itself instead of its parent.
    // Comments count as children here too.
    out_ += QString(2 * open_.size(), QLatin1Char(' '));
    if (!open_.empty())
        open_.back().hasChildren = true;
}

void Writer::open(const QString& name, const std::vector<std::pair<QString, QString>>& attributes)
{
    indent();
    out_ += QLatin1Char('<') + name;
    for (const auto& [k, v] : attributes)
        out_ += QLatin1Char(' ') + k + QStringLiteral("=\"") + escaped(v, true) + QLatin1Char('"');
    // Remembers the place just before ">", so that close can cut there: "<a>" plus line end
    // becomes "<a/>" when nothing followed.
    open_.push_back({name, out_.size(), false});
    out_ += QLatin1Char('>') + lineEnd;
}

void Writer::close()
{
    if (open_.empty())
        return;
    const Open o = open_.back();
    open_.pop_back();
    if (!o.hasChildren) {  // an element that got no children is written empty
        out_.truncate(o.endOfStartTag);
        out_ += QStringLiteral("/>") + lineEnd;
        return;
    }
    // The element is already popped, so the end tag lines up with its start tag.
    out_ += QString(2 * open_.size(), QLatin1Char(' '));
    out_ += QStringLiteral("</") + o.name + QLatin1Char('>') + lineEnd;
}

void Writer::comment(const QString& text)
{
    // The text is not escaped, and XML allows no "--" inside a comment, so callers must keep it
    // out.
    indent();
    out_ += QStringLiteral("<!--") + text + QStringLiteral("-->") + lineEnd;
}

// Writes a complete line and pushes nothing on the stack, so no close belongs to it.
void Writer::typedElement(const QString& name, const QString& text, const QString& sn, const QString& size)
{
    indent();
    out_ += QLatin1Char('<') + name;
    if (!size.isEmpty())
        out_ += QStringLiteral(" size=\"") + escaped(size, true) + QLatin1Char('"');
    if (!sn.isEmpty())
        out_ += QStringLiteral(" sn=\"") + escaped(sn, true) + QLatin1Char('"');
    if (text.isEmpty())
        out_ += QStringLiteral("/>") + lineEnd;
    else
        out_ += QLatin1Char('>') + escaped(text, false) + QStringLiteral("</") + name + QLatin1Char('>') + lineEnd;
}

QByteArray Writer::finish()
{
    while (!open_.empty())
        close();
    // The encoding must stay the one named in the declaration that the constructor wrote.
    return out_.toUtf8();
}

} // namespace xmllite
