#pragma once

#include "projects/ProjectStore.h"

#include <QString>
#include <QUuid>

#include <memory>
#include <optional>

namespace larkspire::cli {

// The store of the projects folder given on the command line, opened for this run only: the
// folder the application remembers stays as it is. Projects that could not be read are
// reported on standard error.
std::unique_ptr<ProjectStore> openProjectsFolder(const QString& folder);

// The one rule by which every command finds a project: a listed project whose name is exactly
// `wanted`, or whose id is `wanted` (any letter case). Throws MessageError when several share
// the name (naming their ids), or when no project matches but a folder that could not be read
// would hold it, so that it is never shadowed by a new project of that name.
std::optional<QUuid> lookupProject(const ProjectStore& store, const QString& wanted);
// The rule itself over any list: exact name or id; several matches are an error naming their
// ids (`kind` names them, e.g. "removed projects").
std::optional<QUuid> pickProject(const QList<const WebsiteProject*>& candidates, const QString& wanted,
                                 const QString& kind);
// As lookupProject, and an error naming the folder when nothing matches.
QUuid requireProject(const ProjectStore& store, const QString& wanted);

// The one rule by which every command finds a page of a project: its stored address is the
// address as typed or as the address rule normalises it; the first such page in list order.
const PageRecord* findPage(const WebsiteProject& project, const QString& typed);

// Throws the storage error when the latest save did not write everything, so that a command
// prints only what is on disk.
void requireSaved(const ProjectStore& store);

} // namespace larkspire::cli
