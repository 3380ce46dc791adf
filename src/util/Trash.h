// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <vector>

#include <QString>
#include <QStringList>

#include "util/FileOps.h"

// The desktop's trash (the freedesktop.org layout, shared with file managers):
// an item goes whole, by rename, into files/ of the trash on its own file
// system, with an info/<name>.trashinfo that records where it came from and
// when. Nothing is copied and nothing is deleted for good.
//
// Items on the home's file system go to $XDG_DATA_HOME/Trash (by default
// ~/.local/share/Trash); items on other mounts to $topdir/.Trash/$uid when
// $topdir/.Trash is a real folder with the sticky bit and $uid in it is ours
// alone, else $topdir/.Trash-$uid.

// The home trash folder (it may not exist yet).
QString HomeTrashFolder();

// A folder that holds a mount point (a bind mount included) is refused
// (Failed, Error names the mount): the mounted files would go with it. A name
// too long for its ".trashinfo" is shortened in the trash.
//
// Done with Path = the item's place in the trash; NoTrash when no trash can
// take it (Error says why: the caller may offer to delete it for good);
// Failed when the item itself cannot be moved.
TFileResult MoveToTrash(const QString &path);

// One result per path, in the same order.
std::vector<TFileResult> MoveToTrash(const QStringList &paths);
