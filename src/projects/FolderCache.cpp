#include "projects/FolderCache.h"

#include "core/Json.h"
#include "core/JsonWriter.h"

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace larkspire {

using namespace fileio;

QStringList FolderCache::refresh(QHash<QString, Loaded>* loaded, bool keepContent)
{
    QStringList names;
    try {
        names = listEntries(root);
    } catch (const Error&) {
        entries.clear();
        return {};
    }
    QHash<QString, Entry> fresh;
    fresh.reserve(names.size());
    // Reused from file to file: the files are large and fresh memory is slow to touch.
    QByteArray data;
    if (loaded)
        problems.clear();
    for (const QString& name : names) {
        const QString file = childPath(childPath(root, name), QString::fromLatin1(projectFileName));
        const auto before = stampOf(file);
        if (!before)
            continue;
        // A linked folder may lead anywhere, also outside the projects folder: its project
        // is not taken, so nothing of ours is ever written through the link.
        if (isLink(childPath(root, name))) {
            if (loaded)
                problems.append({name, QStringLiteral("the folder is a link to another place; it is left as it is")});
            continue;
        }
        const auto known = entries.constFind(name);
        if (!loaded && known != entries.constEnd() && known->stamp == *before) {
            fresh.insert(name, *known);
            continue;
        }
        Entry entry;
        QString why;
        std::optional<WebsiteProject> project;
        if (!readFile(file, limit, data, &why)) {
            if (loaded)
                problems.append({name, why});
        } else {
            try {
                project = WebsiteProject::fromFileData(data);
            } catch (const Error& error) {
                if (loaded)
                    problems.append({name, error.description()});
            }
        }
        // A file that changed while it was read is read again next time.
        const auto after = stampOf(file);
        entry.stamp = after && *after == *before ? *before : FileStamp{};
        if (project) {
            entry.id = project->id;
            if (loaded) {
                const bool same
                    = json::isCompactForm(project->toJson(), std::string_view(data.constData(), size_t(data.size())));
                // The file itself then holds the content, for as long as its stamp stays the same.
                const bool drop = same && !keepContent && entry.stamp != FileStamp{};
                if (drop) {
                    project->pages.clear();
                    project->combinedReview.reset();
                }
                loaded->insert(name, Loaded{std::move(*project), same, drop});
            }
        }
        fresh.insert(name, entry);
    }
    entries = std::move(fresh);
    return names;
}

QHash<QUuid, QString> FolderCache::owners(const QStringList& names) const
{
    QHash<QUuid, QString> result;
    for (const QString& name : names) {
        const auto it = entries.constFind(name);
        if (it != entries.constEnd() && it->id && !result.contains(*it->id))
            result.insert(*it->id, name);
    }
    return result;
}

void FolderCache::renamed(const QString& from, const QString& to)
{
    if (entries.contains(from))
        entries.insert(to, entries.take(from));
    for (auto& w : written) {
        if (w.folder == from)
            w.folder = to;
    }
}

} // namespace larkspire
