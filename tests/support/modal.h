// Driving modal windows from a test: the test arranges what to do once the
// window is up, then calls the function that opens it and waits.
#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace lnstm::test {

// Runs `act` on the active modal window as soon as there is one.
inline void whenModalShown(std::function<void(QWidget*)> act) {
  auto* timer = new QTimer;  // deletes itself once it has acted
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, act] {
    if (QWidget* w = QApplication::activeModalWidget()) {
      timer->stop();
      timer->deleteLater();
      act(w);
    }
  });
  timer->start();
}

}  // namespace lnstm::test
