# The main window and what every window shares; included from the top-level CMakeLists.txt.
target_sources(nocturo_ui PRIVATE
  app/uApp.h app/uApp.cpp
  app/uServices.h app/uServices.cpp
  app/uEdits.h app/uEdits.cpp
  app/uMain.h app/uMain.cpp
)
