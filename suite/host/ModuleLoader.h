#pragma once

#include "platform/values/Bstr.h"

#include <QString>

#include <cstdint>

// A module opened with dlopen and its entry points.
class ModuleLoader
{
public:
    ModuleLoader() = default;
    ~ModuleLoader();
    ModuleLoader(const ModuleLoader&) = delete;
    ModuleLoader& operator=(const ModuleLoader&) = delete;

    // Throws std::runtime_error with the loader's message when the file or an entry is missing.
    void Open(const QString& path);
    bool IsOpen() const { return m_handle != nullptr; }

    // Calls the load entry with the nine values; answers the main form's window handle (0 = failed).
    int32_t Load(const QString (&args)[9]);
    void Unload();
    void Resize(int ancho, int alto);
    QString ServerGuidNet();
    QString ServerNameNet();
    QString ServerPublicToken();

private:
    using LoadFn = int32_t (*)(BSTR, BSTR, BSTR, BSTR, BSTR, BSTR, BSTR, BSTR, BSTR);
    using VoidFn = void (*)();
    using SizeFn = void (*)(int32_t, int32_t);
    using TextFn = void (*)(BSTR*);

    QString Text(TextFn fn);

    void* m_handle = nullptr;
    LoadFn m_load = nullptr;
    VoidFn m_unload = nullptr;
    SizeFn m_size = nullptr;
    TextFn m_guid = nullptr;
    TextFn m_name = nullptr;
    TextFn m_token = nullptr;
    bool m_loaded = false;
};
