# The window forms (compiled by uic into Ui::<class>) and the program's pictures.
target_sources(nocturo_ui PRIVATE
  forms/TfMain.ui
  forms/TfOprogramie.ui
  forms/TfObserwacje.ui
  forms/TfOpcje.ui
  forms/TfKodyKomentarza.ui
  forms/nocturo.qrc
)
