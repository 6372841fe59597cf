#pragma once

#include <QWidget>

#include <cstdint>
#include <memory>

class QAction;
class QMenu;
class TClientDataSet;
class TDataSet;
class TDataSource;
class TZumbekDBgrid;

// A small window, laid out in code, showing tabular data in a grid: a copy of a dataset, or a
// data packet given as XML text or as the name of a file holding one. The grid's popup menu
// has one command, "Save", which exports the data to a new workbook left open for the user.
// Closing the window frees it.
class TbxXMLDataViewer : public QWidget
{
    Q_OBJECT

public:
    // CreateNew: a top-level window owned by AOwner (Dummy is not used).
    explicit TbxXMLDataViewer(QWidget* AOwner, int32_t Dummy = 0);
    ~TbxXMLDataViewer() override;

    // A copy of the dataset: structure (calculated and look-up fields as data fields, required
    // flags not copied) and records. Errors pass to the caller.
    void setDataSet(TDataSet& pDataSet);
    // The packet text; errors pass to the caller.
    void LoadFromString(const QString& pXMLData);
    // The packet file; a missing or unreadable file or a bad packet leaves the grid empty.
    void LoadFromFile(const QString& pArchivo);
    void setXML(const QString& pParametroSTR, bool pEsArchivo);
    // The "Save" command: asks for a workbook name, exports every visible field cell by cell from
    // A1, saves and hands the workbook to the user. Errors pass to the caller; the menu shows them.
    void SaveClick();

    QMenu* FPopup;
    QAction* FSaveItem;
    TZumbekDBgrid* FDBGrid;
    std::unique_ptr<TClientDataSet> FCDS;
    TDataSource* FDTS;
};
