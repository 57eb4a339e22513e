#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

// The small XML model the program files need: elements only (comments and processing
// instructions carry no data and are dropped), each with its attributes and either its text or
// its child elements. Parsing is bounded in size and depth, so any input gives a tree or an error.
namespace xmllite {

struct Element {
    QString name;
    std::vector<std::pair<QString, QString>> attributes;
    QString text;                 // the content of an element without child elements
    bool mixed = false;           // child elements and text together: its text cannot be read
    std::vector<Element> children;

    const Element* child(const QString& childName) const;      // first of that name
    const QString* attribute(const QString& attributeName) const;
};

// The document element, or nullptr with error set (not well-formed, too large, too deep).
std::unique_ptr<Element> parse(const QByteArray& bytes, QString* error);

constexpr qsizetype maxFileSize = 16 * 1024 * 1024;

// Writer side: the texts of one indented document, built line by line.
class Writer {
public:
    Writer();
    void open(const QString& name, const std::vector<std::pair<QString, QString>>& attributes = {});
    void close();
    void comment(const QString& text);
    // A value element: "size" then "sn", each only when not empty.
    void typedElement(const QString& name, const QString& text, const QString& sn = QString(),
                      const QString& size = QString());
    QByteArray finish();

private:
    void indent();
    struct Open {
        QString name;
        qsizetype endOfStartTag = 0;
        bool hasChildren = false;
    };
    QString out_;
    std::vector<Open> open_;
};

QString escaped(const QString& text, bool attribute);

} // namespace xmllite
