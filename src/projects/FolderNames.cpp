/*
 * Turns a project name into a folder name that can be written to disk, and finds or makes a free
 * folder for it under a root. safeFolderName replaces separators, control and format characters
 * and lone surrogates with hyphens, strips dots and spaces from both ends, and cuts the result to
 * 90 characters and 200 UTF-8 bytes. availableDirectory and createFolderNamed both start from that
 * base and then try "base-2", "base-3" and so on. availableDirectory only looks at what exists on
 * disk. createFolderNamed makes the folder and records each name in the caller's `taken` set, so
 * repeated calls in one pass never hand out the same name twice.
 */
#include "projects/FolderNames.h"

#include "core/Text.h"
#include "projects/FileIO.h"

namespace larkspire {

namespace {

// Folder names stay well inside the 255-byte limit of common file systems, with room for a suffix.
constexpr qsizetype maximumFolderNameBytes = 200;

// Takes a whole code point, so a character outside the Basic Multilingual Plane is judged by its
// own category rather than by its two surrogate halves.
bool isControlOrFormat(char32_t c)
{
    const auto category = QChar::category(c);
    return category == QChar::Other_Control || category == QChar::Other_Format;
}

} // namespace

QString safeFolderName(const QString& name)
{
    // Trimming first means outer whitespace is dropped rather than kept; inner spaces are kept as
    // they are.
    QString text = name.trimmed();
    QString replaced;
    replaced.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'/' || c == u':' || c == u'\\') {
            replaced += u'-';
        } else if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            const char32_t code = QChar::surrogateToUcs4(c, text.at(i + 1));
            if (isControlOrFormat(code))
                replaced += u'-';
            else
                replaced.append(text.constData() + i, 2);
            // Skips the low half, which was consumed together with the high half.
            ++i;
        } else if (c.isSurrogate() || isControlOrFormat(c.unicode())) {
            // A lone surrogate cannot be written in a file name either.
            replaced += u'-';
        } else {
            replaced += c;
        }
    }
    // The ends are stripped after replacement, so "  ..Site.  " gives "Site", while "/Site" gives
    // "-Site" because hyphens are not strippable.
    qsizetype begin = 0;
    qsizetype end = replaced.size();
    const auto strippable = [](QChar c) { return c == u'.' || c.isSpace(); };
    while (begin < end && strippable(replaced.at(begin)))
        ++begin;
    while (end > begin && strippable(replaced.at(end - 1)))
        --end;
    QString result = text::firstCharacters(replaced.mid(begin, end - begin), 90);
    // Ninety characters of many code points each would not fit a file name.
    for (qsizetype count = text::characterCount(result); result.toUtf8().size() > maximumFolderNameBytes;)
        result = text::firstCharacters(result, --count);
    // A name made only of spaces or dots ends up empty here.
    if (result.isEmpty())
        return QStringLiteral("Untitled Project");
    return result;
}

// With no `excluding`, any existing entry is passed over. If "Acme" and "Acme-2" exist, the result
// is root/Acme-3. When the excluded path is the first candidate that exists, it is returned as it
// is, so a project keeps its own folder under an unchanged name.
QString availableDirectory(const QString& name, const QString& root, const std::optional<QString>& excluding)
{
    const QString base = safeFolderName(name);
    // Both sides go through standardised, so two spellings of the same path still compare equal.
    const QString excluded = excluding ? fileio::standardised(*excluding) : QString();
    QString candidate = fileio::childPath(root, base);
    for (int n = 2; fileio::existsAt(candidate) && (excluded.isEmpty() || fileio::standardised(candidate) != excluded);
         ++n)
        candidate = fileio::childPath(root, base + u'-' + QString::number(n));
    return candidate;
}

QString createFolderNamed(const QString& name, const QString& root, QSet<QString>& taken)
{
    // The root is made first so that the first creation does not fail only because the root is
    // missing.
    fileio::makePath(root);
    const QString base = safeFolderName(name);
    QString candidate = base;
    for (int n = 2;; ++n) {
        // Names already in `taken` are skipped without touching the disk.
        if (!taken.contains(candidate)) {
            if (fileio::createFolder(fileio::childPath(root, candidate)))
                break;
            // Taken under another spelling (a case-insensitive file system) or just now.
            taken.insert(candidate);
        }
        // Numbering starts at 2 on the first pass, so the sequence is base, base-2, base-3 and so
        // on.
        candidate = base + u'-' + QString::number(n);
    }
    // The new name joins `taken`, so a later call with the same set passes over it.
    taken.insert(candidate);
    return candidate;
}

} // namespace larkspire
