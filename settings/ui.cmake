target_sources(nocturo_ui PRIVATE
  settings/uOprogramie.h settings/uOprogramie.cpp
  settings/uOpcje.h settings/uOpcje.cpp
  settings/uKodyKomentarza.h settings/uKodyKomentarza.cpp
)
