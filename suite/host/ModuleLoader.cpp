/*
 * Opens a shared library with dlopen, resolves its entry points and passes calls on to them. Open
 * must succeed before Load, which calls its entry without a null test. The other calls do nothing,
 * or answer an empty string, while their pointer is null. Load sets m_loaded, which gates Unload
 * and Resize, so a second Unload in a row has no effect.
 */
#include "ModuleLoader.h"

#include <dlfcn.h>

#include <stdexcept>

ModuleLoader::~ModuleLoader()
{
    Unload();
    // The library stays mapped: Qt's type registrations of the module live in it.
}

void ModuleLoader::Open(const QString& path)
{
    // RTLD_NOW resolves undefined functions here, so a missing one fails in Open and not in a
    // later call.
    m_handle = dlopen(path.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle)
        throw std::runtime_error(std::string("No se pudo cargar el módulo: ") + dlerror());
    auto symbol = [this](const char* name) {
        void* p = dlsym(m_handle, name);
        if (!p)
            throw std::runtime_error(std::string("El módulo no exporta ") + name);
        return p;
    };
    m_load = reinterpret_cast<LoadFn>(symbol("ZVeLoadDll"));
    m_unload = reinterpret_cast<VoidFn>(symbol("ZVeUnLoadDll"));
    m_size = reinterpret_cast<SizeFn>(symbol("CambiarTamano"));
    m_guid = reinterpret_cast<TextFn>(symbol("getServerGuidNet"));
    m_name = reinterpret_cast<TextFn>(symbol("getServerNameNet"));
    m_token = reinterpret_cast<TextFn>(symbol("getServerPublicT"));
}

int32_t ModuleLoader::Load(const QString (&args)[9])
{
    BSTR b[9];
    for (int i = 0; i < 9; ++i)
        b[i] = BstrFromQString(args[i]);
    const int32_t handle = m_load(b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8]);
    // The module copied the strings; the password's copy here is wiped before it is freed.
    for (int i = 0; i < 9; ++i) {
        for (uint32_t k = 0; k < SysStringLen(b[i]); ++k)
            b[i][k] = u'\0';
        SysFreeString(b[i]);
    }
    // Set even when the handle is 0, so Unload still reaches the module after a load that failed.
    m_loaded = true;
    return handle;
}

void ModuleLoader::Unload()
{
    if (m_loaded && m_unload) {
        m_unload();
        m_loaded = false;
    }
}

void ModuleLoader::Resize(int ancho, int alto)
{
    if (m_loaded && m_size)
        m_size(ancho, alto);
}

QString ModuleLoader::Text(TextFn fn)
{
    // The entry writes a BSTR that this side must free once its text is copied.
    BSTR value = nullptr;
    fn(&value);
    const QString text = BstrToQString(value);
    SysFreeString(value);
    return text;
}

QString ModuleLoader::ServerGuidNet() { return m_guid ? Text(m_guid) : QString(); }
QString ModuleLoader::ServerNameNet() { return m_name ? Text(m_name) : QString(); }
QString ModuleLoader::ServerPublicToken() { return m_token ? Text(m_token) : QString(); }
