target_sources(nocturo_ui PRIVATE
)
