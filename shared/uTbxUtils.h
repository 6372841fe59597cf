#pragma once

#include "platform/data/FieldType.h"
#include "platform/values/FormatSettings.h"
#include "platform/values/StringList.h"

#include <QColor>
#include <QString>
#include <QStringList>

#include <cstdint>

class QWidget;
class TDataSet;
class TField;
class TbxXMLDataViewer;

// Static utilities of the suite: the day-count convention, per-user folders,
// month names and small text, file, dataset and dialog helpers.
// Paths are composed with backslashes; the file operations accept Windows and
// native paths (mapped through LocalPath).
class TbxUtils
{
public:
    TbxUtils() = delete;

    // Day counts: a year of pBase days (360 unless 365 or 366) and months of 30 days.
    // A negative total gives 0, 0, 0.
    static void GetAgniosMesesDias(int32_t pTotalDias, uint16_t& pAgnios, uint16_t& pMeses, uint16_t& pDias,
                                   int pBase = 360);
    static int32_t GetTotalDias(uint16_t pAgnios, uint16_t pMeses, uint16_t pDias, int pBase = 360);
    static QString getNombreMes(int pIndex, const QString& pDefault);

    // Folders (shell folder numbers 28, 5, 46).
    static QString GetSpecialFolderPath(int Folder, bool CanCreate);
    static QString GetSpecialFolder(int Folder, const QString& pPath, bool pForceDirectory);
    static QString getLocalAppDataFolder(const QString& pPath, bool pForceDirectory);
    static QString getMyDocumentsFolder(const QString& pPath, bool pForceDirectory);
    static QString getCommonDocsFolder(const QString& pPath, bool pForceDirectory);
    static QString getZumbekLocalAppDataFolder(const QString& pPath, bool pForceDirectory);
    static QString getZumbekMyDocumentsFolder(const QString& pPath, bool pForceDirectory);
    static QString getZumbekCommonDocsFolder(const QString& pPath, bool pForceDirectory);
    static QString AjustarTrailingPath(const QString& pArchivo);
    static void VerificarDirectorio(const QString& pArchivo);
    static bool FileIsInUse(const QString& aName);
    static void FindFiles(const QString& StartDir, const QString& FileMask, bool Recursively, TStringList& FilesList);
    // pBoBlockNotas: the text editor of the setting TextEditor (platform.ini) when set,
    // else the associated program.
    static void AbrirArchivo(const QString& pNombreArchivo, bool pBoBlockNotas);
    static void AbrirCarpeta(const QString& pRuta);
    static QString TextToFile(const QString& pTexto, const QString& pRutaArchivo, bool pAppend, bool pUTF8,
                              bool pToLocalAppData);

    // Texts and values.
    static QString IncStr(const QString& S);
    static int IndiceDe(const QString& pTexto, const QStringList& pLista);
    static QString LeftPad(const QString& value, int length, QChar pad);
    static QString LeftPad(int32_t value, int length, QChar pad);
    static QString getFechaHoraStr(bool pIncluyeHora);
    static QString getItemFromStr(const QString& pTexto, int pIndex, QChar pSeparador, const QString& pDefault);
    static QString SepararNombres(const QString& pTexto, QChar pSeparador);
    static QString StrDefault(const QString& pTexto, const QString& pTextoDefault);
    // Colour names ("clRed", "red", "#ff0000") or numbers (decimal, $hex, 0xhex as 0x00BBGGRR).
    static QColor StrToColorDef(const QString& pTexto, const QColor& pColor);
    static QString StrMaxLen(const QString& S, int MaxLen);
    static QString ValidarRangoFechas(TDateTime pFechaInicial, TDateTime pFechaFinal);
    static QString ValidarRangoFechas(const QString& pStrFechaInicial, const QString& pStrFechaFinal,
                                      TDateTime& pFechaInicial, TDateTime& pFechaFinal, const TFormatSettings& pFS);
    static QString ValidarRangoFechas(const QString& pStrFechaInicial, const QString& pStrFechaFinal,
                                      TDateTime& pFechaInicial, TDateTime& pFechaFinal);

    // Datasets and dialogs. ChangeFieldType replaces the field of that name (which is
    // destroyed) by a new data field; the dataset must be closed.
    static TField* ChangeFieldType(TDataSet& pDataSet, const QString& pNombreCampo, TFieldType pTipo,
                                   bool pCondicion, int pSize);
    static int InputOptionSelect(const QString& pTitulo, const QStringList& pOpciones, int pDefault,
                                 const QString& pCaptionGrupo);

    // The data viewer, shown without waiting and owned by AOwner; nullptr when nothing is shown.
    // A copy of an open dataset (an empty one only with pShowIfEmpty), or a data packet as text or
    // (pEsArchivo) as the name of the file holding it (an empty pData shows nothing).
    static TbxXMLDataViewer* ShowDataSet(QWidget* AOwner, const QString& pTitulo, TDataSet& pDataSet,
                                         bool pShowIfEmpty);
    static TbxXMLDataViewer* ShowDataSet(QWidget* AOwner, const QString& pTitulo, const QString& pData,
                                         bool pEsArchivo);
    static TbxXMLDataViewer* ShowDataSet(QWidget* AOwner, const QString& pData, bool pEsArchivo);
};
