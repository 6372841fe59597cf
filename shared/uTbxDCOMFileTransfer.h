#pragma once

#include "platform/values/Variant.h"

#include <QIODevice>
#include <QString>

class TDCOMConnection;

// Whole-file transfer through the application server's "Generic" method ("PutFile", "GetFile").
// Failures that the server reports come back as false with its message; local file errors,
// a lost connection or a reply that is not an array raise the platform's errors.

// Sends the local file to the server under pRemoteFile. On success pMensaje is left as passed.
bool DCOMPutFile(const QString& pLocalFile, const QString& pRemoteFile, TDCOMConnection* pDCOM,
                 QString& pMensaje);
// Fetches the server file pRemoteFile into pLocalFile. pMensaje is cleared first.
bool DCOMGetFile(const QString& pRemoteFile, const QString& pLocalFile, TDCOMConnection* pDCOM,
                 QString& pMensaje);

// Reads size bytes from the stream's current position into a byte array of size elements.
Variant ReadFileToVariant(QIODevice& pStream, qint64 pSize);
// Creates the file (replacing an existing one) and writes every element of the byte array.
void SaveVariantToFile(const QString& pFileName, const Variant& pData);
