#pragma once

#include "platform/values/Variant.h"

#include <QString>

#include <memory>
#include <vector>

// The word processor reached as "Word.Application": documents are Office Open XML
// word-processing files handled in process; old binary files and the 97-2003 format
// go through the office suite's headless converter when it is installed.
// Members keep the automation names; omitted positional arguments are empty variants.
namespace word {

class TWordApplication;
class TWordDocument;

// Data source of a document's mail merge.
class TMailMergeDataSource
{
public:
    // 1-based record range merged by Execute; kWdDefaultLastRecord means the last record.
    void SetFirstRecord(int value) { m_first = value; }
    int FirstRecord() const { return m_first; }
    void SetLastRecord(int value) { m_last = value; }
    int LastRecord() const { return m_last; }

private:
    int m_first = 1;
    int m_last = -16;
};

constexpr int kWdDefaultLastRecord = -16;
constexpr int kWdSendToNewDocument = 0;
constexpr int kWdDoNotSaveChanges = 0;

class TMailMerge
{
public:
    explicit TMailMerge(TWordDocument& document) : m_document(document) {}

    // Attaches a data file (semicolon-separated text with a header row) to the document.
    void OpenDatasource(const QString& Name, const Variant& Format = {}, const Variant& ConfirmConversions = {},
                        const Variant& ReadOnly = {}, const Variant& LinkToSource = {},
                        const Variant& AddToRecentFiles = {}, const Variant& PasswordDocument = {},
                        const Variant& PasswordTemplate = {}, const Variant& Revert = {},
                        const Variant& WritePasswordDocument = {}, const Variant& WritePasswordTemplate = {},
                        const Variant& Connection = {}, const Variant& SQLStatement = {},
                        const Variant& SQLStatement1 = {}, const Variant& OpenExclusive = {},
                        const Variant& SubType = {});
    void SetDestination(int value) { m_destination = value; }
    int Destination() const { return m_destination; }
    TMailMergeDataSource& Datasource() { return m_dataSource; }
    // Merges the records into a new document of the application's collection.
    void Execute(const Variant& Pause = {});

    QString DataSourceName() const { return m_dataSourceName; }

private:
    TWordDocument& m_document;
    TMailMergeDataSource m_dataSource;
    QString m_dataSourceName;
    int m_destination = kWdSendToNewDocument;
};

class TWordDocument
{
public:
    TWordDocument(TWordApplication& application, QString fullName);
    ~TWordDocument();

    TMailMerge& MailMerge() { return *m_mailMerge; }
    // Removes the document from the application's collection (this object is destroyed).
    void Close(const Variant& SaveChanges = {}, const Variant& OriginalFormat = {},
               const Variant& RouteDocument = {});
    // Saves by the file name's extension: ".docx" in process, ".doc" as Word 97-2003.
    void SaveAs(const QString& FileName);
    QString FullName() const { return m_fullName; }

    struct Content;
    Content& content() { return *m_content; }

private:
    friend class TMailMerge;
    TWordApplication& m_application;
    QString m_fullName;
    std::unique_ptr<Content> m_content;
    std::unique_ptr<TMailMerge> m_mailMerge;
};

class TDocuments
{
public:
    explicit TDocuments(TWordApplication& application) : m_application(application) {}
    ~TDocuments();

    // Opens a document: an Open XML package, or an old binary file converted first.
    TWordDocument& Open(const QString& FileName);
    // 1-based, as in automation.
    TWordDocument& item(int index);
    int Count() const { return int(m_items.size()); }

private:
    friend class TWordDocument;
    friend class TMailMerge;
    TWordApplication& m_application;
    std::vector<std::unique_ptr<TWordDocument>> m_items;
};

class TWordApplication
{
public:
    TWordApplication();
    ~TWordApplication();

    void SetVisible(bool value) { m_visible = value; }
    bool Visible() const { return m_visible; }
    TDocuments& Documents() { return m_documents; }
    // Closes every document without saving (SaveChanges = 0).
    void Quit(const Variant& SaveChanges = {});

private:
    bool m_visible = false;
    TDocuments m_documents;
};

// CreateOleObject("Word.Application").
std::unique_ptr<TWordApplication> CreateWordApplication();

}  // namespace word
