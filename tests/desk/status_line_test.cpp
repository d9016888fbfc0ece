// What the desk's status line says after a statement: where it really
// went (printed on which printer, written to which file, its pages
// exported) or that the preview was left without printing, never
// "produced" for a statement nobody printed. First from what the module
// leaves in SYF and GlobalFigures, for every destination and answer; then
// from the module itself, whose "Disco" file is written only when the
// preview is answered "print".
#include <gtest/gtest.h>

#include <QFile>
#include <QLineEdit>

#include "payroll/print_setup/print_setup.h"
#include "runtime/preview/print_preview.h"
#include "tests/desk/desk_fixture.h"

namespace {

using namespace desktest;

class StatusLine : public ::testing::Test {
 protected:
  std::string printLoan1004(app::StatementSession::Procedure procedure) {
    const auto desk = shownDesk(std::move(procedure));
    EXPECT_TRUE(desk->openDatabase(demo.target()));
    child<QLineEdit>(desk.get(), "search")->setText("1004");
    desk->printCurrentLoan();
    return desk->statusText().toStdString();
  }

  SettingsFolder config;
  BatchAnswers answers;
  DemoDatabase demo;
  QTemporaryDir out;
};

TEST_F(StatusLine, SaysWhereTheStatementWentOrThatThePreviewWasLeft) {
  const struct {
    const char* destination;
    const char* printer;
    const char* base;
    bool printed;
    const char* told;
  } cases[] = {
      {"Impresora", "oficina", "", true, "impreso en la impresora oficina."},
      {"Impresora", "", "", true, "impreso en la impresora predeterminada del sistema."},
      {"Impresora", "oficina", "", false, "la vista previa se cerró sin imprimir: no se envió nada a la impresora."},
      {"Disco", "", "/srv/estados/1004.pdf", true, "escrito en el archivo /srv/estados/1004.pdf."},
      {"Disco", "", "/srv/estados/1004.pdf", false,
       "la vista previa se cerró sin imprimir: no se escribió el archivo /srv/estados/1004.pdf."},
      {"MetaFile", "", "/srv/e/estado", false,
       "páginas exportadas en /srv/e/estado001.wmf… con el índice /srv/e/estado.wsy; la vista previa se cerró sin "
       "imprimir."},
      {"metafile", "oficina", "/srv/e/estado", true,
       "páginas exportadas en /srv/e/estado001.wmf… con el índice /srv/e/estado.wsy, e impreso en la impresora "
       "oficina."},
  };
  for (const auto& c : cases) {
    const std::string status = printLoan1004([&c] {
      payroll::GlobalResponse = 1;
      payroll::GlobalFigures.printed = c.printed;
      const auto lock = payroll::lockGlobals();
      payroll::SYF.DESTINO = c.destination;
      payroll::SYF.SAVPRINTER = c.printer;
      payroll::SYF.TMPFILE = c.base;
    });
    EXPECT_EQ(status, std::string("Estado del préstamo P-2022-002 del empleado 1004: ") + c.told) << c.destination;
  }
}

// A module that tells nothing of its preview printed nothing: the answer
// of an earlier call is not taken for this one's.
TEST_F(StatusLine, AnEarlierCallsAnswerIsNotTakenForThisOnes) {
  payroll::GlobalFigures.printed = true;
  const std::string status = printLoan1004([] {
    payroll::GlobalResponse = 1;
    const auto lock = payroll::lockGlobals();
    payroll::SYF.DESTINO = "Impresora";
  });
  EXPECT_NE(status.find("la vista previa se cerró sin imprimir"), std::string::npos) << status;
}

TEST_F(StatusLine, TheModulesDiscoFileIsToldOnlyWhenThePreviewPrintedIt) {
  for (const bool print : {false, true}) {
    const QString file = out.filePath(print ? "impreso.pdf" : "dejado.pdf");
    payroll::DeviceChoice disco;
    disco.destination = "Disco";
    disco.outputBase = file.toStdString();
    payroll::setBatchDevice(disco);
    rt::setPreviewAnswer(print);
    const std::string status = printLoan1004([] { lnstm::runStatement(); });
    EXPECT_EQ(QFile::exists(file), print);
    const std::string told = print ? "escrito en el archivo " + file.toStdString() + "."
                                   : "la vista previa se cerró sin imprimir: no se escribió el archivo " +
                                         file.toStdString() + ".";
    EXPECT_EQ(status, "Estado del préstamo P-2022-002 del empleado 1004: " + told);
  }
}

}  // namespace
