/*
 * Each handler pushes one line onto the form's log, so a test can read back which events ran and
 * in what order. FormCreate and FailClick log before they throw, so the entry is still there after
 * the exception.
 */
#include "ProbeForm.h"

std::string probeCreateFailure;

__fastcall TProbeForm::TProbeForm(TComponent* Owner) : TForm(Owner) {}

void __fastcall TProbeForm::FormCreate(TObject* Sender) {
    std::string entry = "create";
    // With the new creation order every component exists by now.
    entry += OkButton ? " ok" : " -";
    entry += Picture1 ? " picture" : " -";
    entry += Sender == this ? " self" : " other";
    log.push_back(entry);
    if (!probeCreateFailure.empty()) throw EInvalidOperation(probeCreateFailure.c_str());
}

void __fastcall TProbeForm::OkClick(TObject* Sender) {
    auto* c = dynamic_cast<TComponent*>(Sender);
    log.push_back("click " + (c ? c->Name.std_str() : std::string("?")));
}

void __fastcall TProbeForm::FailClick(TObject*) {
    log.push_back("fail");
    throw EInvalidOperation("The probe handler failed");
}
