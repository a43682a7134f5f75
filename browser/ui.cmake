target_sources(nocturo_ui PRIVATE
  browser/uObserwacje.h browser/uObserwacje.cpp
)
