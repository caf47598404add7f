#pragma once

#include "stand_in_server.h"

namespace devstack {

// Profile pictures compiled into the program, by file name.
Reply pictureReply(const QString &fileName);
QUrl pictureUrl(const QUrl &serverBase, const QString &fileName);

} // namespace devstack
