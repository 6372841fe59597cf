// The main form as the data module sees it.

#include "module/DTalvorn.h"

#include "module/UTalvorn.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>

namespace {

// Holds no state: each call reads the global FrmTalvorn again, so one instance keeps working after
// the form is destroyed or replaced. With no form, setters do nothing and TextoEdit returns an
// empty string.
class TVistaFrmTalvorn : public TDtmTalvornVista
{
public:
    void SetRegistros(const QString& pStTexto) override
    {
        if (FrmTalvorn)
            FrmTalvorn->LblRegistros->setText(pStTexto);
    }

    QString TextoEdit(TEdit pEdit) const override
    {
        QLineEdit* e = Edit(pEdit);
        return e ? e->text() : QString();
    }

    void SetTextoEdit(TEdit pEdit, const QString& pStTexto) override
    {
        if (QLineEdit* e = Edit(pEdit))
            e->setText(pStTexto);
    }

    void LimpiarNotas() override
    {
        if (!FrmTalvorn)
            return;
        for (QPlainTextEdit* m : {FrmTalvorn->mmNotas1, FrmTalvorn->mmNotas2, FrmTalvorn->mmNotas3})
            m->clear();
    }

    void SetPestanasContrato(bool pBoVisibles) override
    {
        if (!FrmTalvorn)
            return;
        QTabWidget* pc = FrmTalvorn->PageControl1;
        // The signatures tab is left out of the list, so it keeps its visibility. setTabVisible
        // takes a position, hence the indexOf on each page.
        for (QWidget* tab : {FrmTalvorn->tabAFC, FrmTalvorn->tabResidencia, FrmTalvorn->tabAdicional,
                             FrmTalvorn->tabObservaciones})
            pc->setTabVisible(pc->indexOf(tab), pBoVisibles);
    }

private:
    static QLineEdit* Edit(TEdit pEdit)
    {
        TFrmTalvorn* f = FrmTalvorn;
        if (!f)
            return nullptr;
        switch (pEdit) {
        case edtAFC: return f->edtAFC;
        case edtFundamentoLegal: return f->edtFundamentoLegal;
        case edtTipoReconocimiento: return f->edtTipoReconocimiento;
        case edtDireccion: return f->edtDireccion;
        case edtTelefono: return f->edtTelefono;
        case edtCiudad: return f->edtCiudad;
        case edtDepartamento: return f->edtDepartamento;
        case edtCausalRetiro: return f->edtCausalRetiro;
        }
        // Reached by a value outside the cases; callers treat the null like a missing form.
        return nullptr;
    }
};

}  // namespace

// Picks the view in a fixed order: FVista when set, else an adapter over the live form, else null,
// so callers must test the result. The adapter is built on first need, stays owned by FVistaForma,
// and is withheld while no form exists.
TDtmTalvornVista* TDtmTalvorn::Vista()
{
    if (FVista)
        return FVista;
    if (!FrmTalvorn)
        return nullptr;
    if (!FVistaForma)
        FVistaForma = std::make_unique<TVistaFrmTalvorn>();
    return FVistaForma.get();
}
