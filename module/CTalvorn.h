#pragma once

#include "platform/values/Bstr.h"

#include <QString>

#include <cstdint>

class TFrmTalvorn;

#define ZB_EXPORT extern "C" __attribute__((visibility("default")))

// The module's entry points: opening and closing, the application-server identities and the
// resizing of the main form. No error leaves them: errors go to the standard error box.
ZB_EXPORT int32_t ZVeLoadDll(BSTR a1, BSTR a2, BSTR a3, BSTR a4, BSTR a5, BSTR a6, BSTR a7, BSTR a8,
                             BSTR a9);
ZB_EXPORT int32_t ZVeLoadDllW(const char16_t* a1, const char16_t* a2, const char16_t* a3,
                              const char16_t* a4, const char16_t* a5, const char16_t* a6,
                              const char16_t* a7, const char16_t* a8, const char16_t* a9);
ZB_EXPORT void ZVeUnLoadDll(void);
// The caller frees the new string (SysFreeString); a string it held before is freed here.
ZB_EXPORT void getServerGuidNet(BSTR* out);
ZB_EXPORT void getServerNameNet(BSTR* out);
ZB_EXPORT void getServerPublicT(BSTR* out);
// Constant strings that live as long as the module is loaded; the caller must not free them.
ZB_EXPORT void getServerGuidNetW(const char16_t** out);
ZB_EXPORT void getServerNameNetW(const char16_t** out);
ZB_EXPORT void getServerPublicTW(const char16_t** out);
ZB_EXPORT void CambiarAltura(int32_t alto);
ZB_EXPORT void CambiarTamano(int32_t ancho, int32_t alto);
ZB_EXPORT void CambiarTamanoW(const char16_t* ancho, const char16_t* alto);

// The shell's own reference to the main form.
extern TFrmTalvorn* gFrmPrincipal;

// Splits the extra-parameter text into gSlParams and leaves in it the first item that begins
// with "AND" (or nothing).
void SepararParametros(QString& pStParametros);
// Creates the module's data modules and forms in their fixed order.
void CrearFormas();
// What both load entries do once their strings are copied; answers the main form's handle.
int32_t AbrirModulo(const QString (&args)[9]);
