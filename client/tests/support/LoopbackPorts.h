#pragma once

#include <QHostAddress>
#include <QTcpServer>

// A loopback port that nothing listens on: free a moment ago, closed again.
inline quint16 closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}
