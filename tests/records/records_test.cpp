// The payroll record buffers: one set per thread, the globals one per
// process, and clearing.
#include "payroll/records/records.h"

#include <gtest/gtest.h>

#include <cstring>
#include <latch>
#include <string>
#include <thread>
#include <vector>

namespace payroll {
namespace {

void stampThreadState(const std::string& tag, std::uint8_t response) {
  MSP.EMPLEADO = tag;
  EMP.CODE = tag;
  CMP.CODE = tag;
  TNM.CODE = tag;
  FPF.CODE = tag;
  CPT.CODE = tag;
  MAM.CODE = tag;
  LIB.EMPLEADO = tag;
  CPR.TIPO_NOM = tag;
  PCD.EMPLEADO = tag;
  GlobalRequest = response;
  GlobalResponse = response;
}

std::vector<std::string> threadStamps() {
  return {MSP.EMPLEADO.str(), EMP.CODE.str(), CMP.CODE.str(), TNM.CODE.str(),     FPF.CODE.str(),
          CPT.CODE.str(),     MAM.CODE.str(), LIB.EMPLEADO.str(), CPR.TIPO_NOM.str(), PCD.EMPLEADO.str(),
          std::to_string(GlobalRequest), std::to_string(GlobalResponse)};
}

std::vector<std::string> expectedStamps(const std::string& tag, std::uint8_t response) {
  std::vector<std::string> out(10, tag);
  out.push_back(std::to_string(response));
  out.push_back(std::to_string(response));
  return out;
}

TEST(RecordBuffers, EachThreadHasItsOwnAndSharesTheGlobals) {
  std::latch stamped(2), globalsWritten(1);
  std::vector<std::string> firstSawAtStart, firstSaw, secondSaw;
  std::string secondSawEmpresa;
  std::int16_t secondSawCopies = 0;

  std::thread first([&] {
    firstSawAtStart = threadStamps();  // a new thread starts with clear buffers
    stampThreadState("ONE", 1);
    GLO.EMPRESA = "Empresa de prueba";
    SYF.NCOPIAS = 3;
    globalsWritten.count_down();
    stamped.arrive_and_wait();
    firstSaw = threadStamps();
  });
  std::thread second([&] {
    stampThreadState("TWO", 2);
    stamped.arrive_and_wait();
    globalsWritten.wait();
    secondSaw = threadStamps();
    secondSawEmpresa = GLO.EMPRESA.str();
    secondSawCopies = SYF.NCOPIAS;
    GLO.USUARIO = "segundo";
  });
  first.join();
  second.join();

  EXPECT_EQ(firstSawAtStart, (std::vector<std::string>{"", "", "", "", "", "", "", "", "", "", "0", "0"}));
  EXPECT_EQ(firstSaw, expectedStamps("ONE", 1));
  EXPECT_EQ(secondSaw, expectedStamps("TWO", 2));
  EXPECT_EQ(secondSawEmpresa, "Empresa de prueba");
  EXPECT_EQ(secondSawCopies, 3);
  EXPECT_EQ(GLO.USUARIO.str(), "segundo");  // and the test's own thread sees it too
  EXPECT_TRUE(MSP.EMPLEADO.blank());         // while its buffers stay its own
}

template <class Record>
class ClearRecord : public ::testing::Test {};
using AllRecords = ::testing::Types<MSPRecord, EMPRecord, CMPRecord, TNMRecord, FPFRecord, CPTRecord, MAMRecord,
                                    LIBRecord, CPRRecord, PCDRecord>;
TYPED_TEST_SUITE(ClearRecord, AllRecords);

// Every field of the records is a CSTRING, a number or a date, so a clear
// record is all zero bytes: texts empty, numbers and dates zero, and no
// byte of an earlier record left behind.
TYPED_TEST(ClearRecord, LeavesNoByteOfTheEarlierRecord) {
  TypeParam record;
  std::memset(static_cast<void*>(&record), 0xAB, sizeof record);
  clearRecord(record);
  const auto* bytes = reinterpret_cast<const unsigned char*>(&record);
  for (std::size_t i = 0; i < sizeof record; ++i) {
    ASSERT_EQ(bytes[i], 0) << "byte " << i;
  }
}

TEST(ClearRecordFields, TextsBlankNumbersAndDatesZero) {
  MSPRecord msp;
  msp.EMPLEADO = "E1";
  msp.VALOR = 1500000.0;
  msp.PLAZO = 24;
  msp.F_INICIO.setDayNumber(rt::dayNumber(1, 15, 2021));
  clearRecord(msp);
  EXPECT_TRUE(msp.EMPLEADO.blank());
  EXPECT_EQ(msp.VALOR.get(), 0.0);
  EXPECT_EQ(msp.PLAZO.get(), 0);
  EXPECT_EQ(msp.F_INICIO.dayNumber(), rt::kNoDate);

  PrintSettings syf;
  syf.PROCESO = "Imprimir";
  syf = PrintSettings{};
  EXPECT_TRUE(syf.PROCESO.blank());
  EXPECT_EQ(syf.PROCESO.view(), std::string(25, ' '));  // a STRING clears to blanks
}

}  // namespace
}  // namespace payroll
